#include "support/test_support.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "foundation/paths.h"
#include "foundation/replace.h"
#include "foundation/text.h"

namespace kelvane::tests {

namespace {

void remove_link(const std::wstring& link);

// Deletes a tree without ever following a reparse point: a link is removed, not its target.
void remove_tree(const std::wstring& path)
{
    const std::wstring long_form = long_path(path);
    const DWORD attributes = GetFileAttributesW(long_form.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(long_form.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        remove_link(path);
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(long_form.c_str());
        return;
    }
    // Links first: once the folder a link names is gone, Wine no longer shows the link at all.
    std::vector<std::wstring> links;
    std::vector<std::wstring> others;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((long_form + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? links : others).push_back(path + L"\\" + name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    for (const auto& link : links) remove_link(link);
    for (const auto& entry : others) remove_tree(entry);
    RemoveDirectoryW(long_form.c_str());
}

std::string unix_path(const std::wstring& windows_path)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) throw std::runtime_error("not running under Wine");
    char* converted = convert(windows_path.c_str());
    if (converted != nullptr) {
        std::string result = converted;
        HeapFree(GetProcessHeap(), 0, converted);
        return result;
    }
    // a path that does not exist yet: convert its parent and append the name
    return unix_path(parent_path(windows_path)) + "/" + wide_to_utf8(last_component(windows_path));
}

bool fits(const RecordedChange& made, const NamedChange& change)
{
    const auto holds = [&](const std::wstring& path) {
        return !change.path_part.empty() && path.find(change.path_part) != std::wstring::npos;
    };
    return made.call == change.call && (holds(made.path) || holds(made.destination));
}

// A named change and how many of the changes that fit it have gone by.
struct NamedRule {
    NamedChange change;
    int seen = 0;
    std::function<void()> action;  // empty: the change fails

    bool fires(const RecordedChange& made) { return fits(made, change) && ++seen == change.occurrence; }
};

struct FaultState {
    int fail_at = 0;
    int action_at = 0;
    std::function<void()> action;
    std::vector<NamedRule> rules;
    std::vector<RecordedChange> recorded;
    std::map<HANDLE, std::wstring> handle_paths;
};
FaultState fault_state;

// Records one change; true when this change is to fail.
bool count_change(ChangeCall call, const std::wstring& path, const std::wstring& destination = {})
{
    fault_state.recorded.push_back(RecordedChange{call, path, destination});
    const RecordedChange made = fault_state.recorded.back();
    const int count = static_cast<int>(fault_state.recorded.size());
    if (count == fault_state.action_at && fault_state.action) fault_state.action();
    bool fail = false;
    // rules may be added by the actions they run
    for (std::size_t i = 0; i < fault_state.rules.size(); ++i) {
        if (!fault_state.rules[i].fires(made)) continue;
        if (fault_state.rules[i].action) {
            const std::function<void()> action = fault_state.rules[i].action;
            action();
        } else {
            fail = true;
        }
    }
    // an action may also have chosen this very change to fail
    if (count == fault_state.fail_at) fail = true;
    if (fail) SetLastError(ERROR_ACCESS_DENIED);
    return fail;
}

std::wstring handle_path(HANDLE handle)
{
    const auto found = fault_state.handle_paths.find(handle);
    return found == fault_state.handle_paths.end() ? std::wstring() : found->second;
}

const FileSystemCalls& real() { return real_file_system_calls(); }

HANDLE WINAPI counted_create_file(LPCWSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g)
{
    if (count_change(ChangeCall::create_file, a)) return INVALID_HANDLE_VALUE;
    const HANDLE created = real().create_file(a, b, c, d, e, f, g);
    if (created != INVALID_HANDLE_VALUE) fault_state.handle_paths[created] = a;
    return created;
}
BOOL WINAPI counted_write_file(HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e)
{
    if (count_change(ChangeCall::write_file, handle_path(a))) return FALSE;
    return real().write_file(a, b, c, d, e);
}
BOOL WINAPI counted_flush(HANDLE a)
{
    if (count_change(ChangeCall::flush, handle_path(a))) return FALSE;
    return real().flush_file_buffers(a);
}
BOOL WINAPI counted_move(LPCWSTR a, LPCWSTR b, DWORD c)
{
    if (count_change(ChangeCall::move, a, b)) return FALSE;
    return real().move_file(a, b, c);
}
BOOL WINAPI counted_delete(LPCWSTR a)
{
    if (count_change(ChangeCall::delete_file, a)) return FALSE;
    return real().delete_file(a);
}
BOOL WINAPI counted_create_directory(LPCWSTR a, LPSECURITY_ATTRIBUTES b)
{
    if (count_change(ChangeCall::create_directory, a)) return FALSE;
    return real().create_directory(a, b);
}
BOOL WINAPI counted_set_attributes(LPCWSTR a, DWORD b)
{
    if (count_change(ChangeCall::set_attributes, a)) return FALSE;
    return real().set_file_attributes(a, b);
}
BOOL counted_copy(LPCWSTR a, LPCWSTR b)
{
    if (count_change(ChangeCall::copy, a, b)) return FALSE;
    return real().copy_file_fail_if_exists(a, b);
}

}  // namespace

namespace {

// Wine's RemoveDirectoryW removes the target of a directory link (when it is empty) and keeps the
// link, and DeleteFileW refuses it: the Linux rm (without -r) removes the link itself.
void remove_link(const std::wstring& link)
{
    run_process(L"Z:\\bin\\rm", L"rm -f \"" + utf8_to_wide(unix_path(link)) + L"\"");
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (GetFileAttributesW(long_path(link).c_str()) == INVALID_FILE_ATTRIBUTES) return;
        Sleep(10);
    }
}

}  // namespace

TempFolder::TempFolder()
{
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    path_ = canonical_absolute_path(append_path(temp, L"kelvane-test-" + new_guid_text(L"GUID")));
    if (!path_.empty() && path_.back() == L'\\') path_.pop_back();
    create_directories(path_);
}

TempFolder::~TempFolder() { remove_tree(path_); }

std::wstring TempFolder::operator/(const std::wstring& relative) const { return append_path(path_, relative); }

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string to_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void write_file(const std::wstring& path, std::string_view content)
{
    create_directories(parent_path(path));
    HANDLE file = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create test file");
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    if (written != content.size()) throw std::runtime_error("cannot write test file");
}

std::string read_file(const std::wstring& path) { return to_string(read_file_bytes(path)); }

bool exists(const std::wstring& path) { return GetFileAttributesW(long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void make_folder(const std::wstring& path) { create_directories(path); }

namespace {

void walk(const std::wstring& root, const std::string& prefix, const std::function<bool(const std::string&)>& skip,
          std::vector<std::string>& names, std::vector<std::pair<std::string, std::string>>* contents)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((long_path(root) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = root + L"\\" + name;
        const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool folder = !link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const std::string listed = prefix + wide_to_utf8(name) + (folder ? "/" : "");
        if (skip && skip(listed)) continue;
        names.push_back(listed);
        if (contents) contents->emplace_back(listed, folder ? "" : link ? "<link>" : read_file(full));
        if (folder) walk(full, listed, skip, names, contents);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

}  // namespace

std::vector<std::string> list_tree(const std::wstring& root)
{
    std::vector<std::string> names;
    walk(root, "", {}, names, nullptr);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::pair<std::string, std::string>> snapshot_tree(const std::wstring& root,
                                                              const std::function<bool(const std::string&)>& skip)
{
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> contents;
    walk(root, "", skip, names, &contents);
    std::sort(contents.begin(), contents.end());
    return contents;
}

void make_directory_link(const std::wstring& target, const std::wstring& link)
{
    const std::wstring command = L"ln -s \"" + utf8_to_wide(unix_path(target)) + L"\" \"" +
                                 utf8_to_wide(unix_path(link)) + L"\"";
    // Wine neither waits for a Unix process nor reads its exit code: the link itself tells
    // when ln has done its work.
    run_process(L"Z:\\bin\\ln", command);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const DWORD attributes = GetFileAttributesW(long_path(link).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
        Sleep(10);
    }
    throw std::runtime_error("ln -s failed");
}

void copy_tree(const std::wstring& from, const std::wstring& to)
{
    make_folder(to);
    for (const auto& [relative, content] : snapshot_tree(from)) {
        const std::wstring target = append_path(to, utf8_to_wide(relative));
        if (!relative.empty() && relative.back() == '/')
            make_folder(target);
        else
            write_file(target, content);
    }
}

namespace {

int wait_for_exit(PROCESS_INFORMATION& process)
{
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int run_process(const std::wstring& application, const std::wstring& command_line)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open NUL");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    std::wstring mutable_line = command_line;
    const BOOL started = CreateProcessW(application.c_str(), mutable_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    const DWORD error = GetLastError();
    CloseHandle(nul);
    if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(error));
    return wait_for_exit(process);
}

std::wstring failure_text(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& failure) {
        return error_text(failure);
    }
    return {};
}

std::wstring source_path(const std::wstring& relative)
{
    return canonical_absolute_path(append_path(utf8_to_wide(KELVANE_SOURCE_DIR), relative));
}

std::wstring fake_unity_exe(const std::wstring& variant)
{
    return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/fixtures/fake_unity_") + variant + L".exe");
}

std::wstring program_folder()
{
    wchar_t buffer[32768];
    GetModuleFileNameW(nullptr, buffer, 32768);
    return parent_path(buffer);
}

FaultInjection::FaultInjection()
{
    fault_state = FaultState{};
    file_system_calls() = FileSystemCalls{&counted_create_file, &counted_write_file, &counted_flush,
                                          &counted_move,        &counted_delete,     &counted_create_directory,
                                          &counted_set_attributes, &counted_copy};
}

FaultInjection::~FaultInjection()
{
    file_system_calls() = real_file_system_calls();
    fault_state = FaultState{};
}

const char* change_call_name(ChangeCall call)
{
    switch (call) {
    case ChangeCall::create_file: return "create";
    case ChangeCall::write_file: return "write";
    case ChangeCall::flush: return "flush";
    case ChangeCall::move: return "move";
    case ChangeCall::delete_file: return "delete";
    case ChangeCall::create_directory: return "create_directory";
    case ChangeCall::set_attributes: return "set_attributes";
    case ChangeCall::copy: return "copy";
    }
    return "";
}

NamedChange named_change(const std::wstring& text)
{
    const std::size_t first = text.find(L':');
    if (first == std::wstring::npos) throw std::runtime_error("a named change is <call>:<path part>[:<occurrence>]");
    const std::string call = wide_to_utf8(text.substr(0, first));
    std::wstring rest = text.substr(first + 1);
    int occurrence = 1;
    const std::size_t last = rest.rfind(L':');
    if (last != std::wstring::npos && last + 1 < rest.size() &&
        rest.find_first_not_of(L"0123456789", last + 1) == std::wstring::npos) {
        occurrence = std::stoi(rest.substr(last + 1));
        rest.resize(last);
    }
    for (int c = 0; c <= static_cast<int>(ChangeCall::copy); ++c)
        if (call == change_call_name(static_cast<ChangeCall>(c))) return NamedChange{static_cast<ChangeCall>(c), rest, occurrence};
    throw std::runtime_error("unknown change call: " + call);
}

int position_of(const std::vector<RecordedChange>& changes, const NamedChange& change)
{
    int seen = 0;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (fits(changes[i], change) && ++seen == change.occurrence) return static_cast<int>(i) + 1;
    return 0;
}

void FaultInjection::fail_change(int n) { fault_state.fail_at = n; }

void FaultInjection::fail(const NamedChange& change) { fault_state.rules.push_back(NamedRule{change, 0, {}}); }

void FaultInjection::before(const NamedChange& change, std::function<void()> action)
{
    fault_state.rules.push_back(NamedRule{change, 0, std::move(action)});
}

const std::vector<RecordedChange>& FaultInjection::recorded() const { return fault_state.recorded; }

void FaultInjection::before_change(int n, std::function<void()> action)
{
    fault_state.action_at = n;
    fault_state.action = std::move(action);
}

int FaultInjection::changes() const { return static_cast<int>(fault_state.recorded.size()); }

}  // namespace kelvane::tests
