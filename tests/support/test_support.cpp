/*
 * Gives tests their files, folders, links, drives and child processes under Wine, and records or
 * fails the changes the program makes to the file system. The file helpers call Win32 directly, so
 * an injection does not count them; what Win32 cannot do under Wine goes to a Linux program, whose
 * effect is then polled for. FaultInjection puts the counted_ functions into the test's call
 * table. Each change goes through record_change, which judges the rules, then timed, which makes
 * the real call, then after_change. That state is global, so one injection is in use at a time.
 */
#include "support/test_support.h"

#include "support/handle_paths.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "files/entries.h"
#include "files/replace.h"
#include "foundation/guid.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"
#include "support/held_files.h"
#include "support/test_context.h"

namespace kelvane::tests {

namespace {

// Defined further down, as it needs unix_path and run_process.
void remove_link(const std::wstring& link);

// Deletes a tree without ever following a reparse point: a link is removed, not its target.
// The entries of a folder, links apart from the rest.
struct FolderEntries {
    std::vector<std::wstring> links;
    std::vector<std::wstring> others;
};

// Reads the whole listing and closes the search before the caller deletes anything, so no open
// search handle is in the way of removing the folder. A folder that cannot be listed gives two
// empty lists.
FolderEntries list_entries(const std::wstring& folder)
{
    FolderEntries entries;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((long_path(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        (link ? entries.links : entries.others).push_back(folder + L"\\" + name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return entries;
}

// Every link in the tree goes before anything else does: once the folder a link names is gone,
// Wine no longer shows the link at all, and the folder holding it could not be removed.
void remove_links_in(const std::wstring& folder)
{
    const FolderEntries entries = list_entries(folder);
    for (const auto& link : entries.links) remove_link(link);
    for (const auto& entry : entries.others) {
        const DWORD attributes = GetFileAttributesW(long_path(entry).c_str());
        // Goes into real folders only: the links of this level are already gone, and a file has
        // nothing to look into.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) remove_links_in(entry);
    }
}

void remove_entries(const std::wstring& path)
{
    const std::wstring long_form = long_path(path);
    const DWORD attributes = GetFileAttributesW(long_form.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Windows refuses to delete a read-only file or folder, so the attribute goes first.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(long_form.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // Asked before the folder test, because a link to a folder carries both attributes and would
    // otherwise be emptied through its target.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        remove_link(path);
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(long_form.c_str());
        return;
    }
    const FolderEntries entries = list_entries(path);
    for (const auto& link : entries.links) remove_link(link);
    for (const auto& entry : entries.others) remove_entries(entry);
    RemoveDirectoryW(long_form.c_str());
}

}  // namespace

// Works in two passes: remove_links_in clears the links of the whole tree, then remove_entries
// deletes what is left from the bottom up. A path that does not exist is no error, and a deletion
// that fails is not reported.
void remove_tree(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Both bits are masked but only the folder bit may be set: a root that is itself a link is
    // left to remove_entries, which removes the link without entering it.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY)
        remove_links_in(path);
    remove_entries(path);
}

namespace {

// Asks Wine for the Linux name of a path. For a missing file the parent is converted instead,
// level by level, until one exists: if C:\a exists but C:\a\b\c does not, the result is the Linux
// name of C:\a followed by /b/c.
std::string unix_path(const std::wstring& windows_path)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32 exports this function and Windows' own does not, so a null pointer tells
    // that Wine is absent. It is looked up once.
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) throw std::runtime_error("not running under Wine");
    char* converted = convert(windows_path.c_str());
    if (converted != nullptr) {
        std::string result = converted;
        // The converted name is allocated on the process heap and belongs to the caller, so it is
        // freed once copied.
        HeapFree(GetProcessHeap(), 0, converted);
        return result;
    }
    // a path that does not exist yet: convert its parent and append the name
    return unix_path(parent_path(windows_path)) + "/" + wide_to_utf8(last_component(windows_path));
}

// A move fits by its old or its new path. An empty path_part fits nothing, although find would
// report it in every path.
bool fits(const RecordedChange& made, const NamedChange& change)
{
    const auto holds = [&](const std::wstring& path) {
        return !change.path_part.empty() && path.find(change.path_part) != std::wstring::npos;
    };
    return made.call == change.call && (holds(made.path) || holds(made.destination));
}

// A named change and how many of the changes that fit it have gone by.
struct NamedRule {
    enum class Kind { fail, before, after };
    NamedChange change;
    Kind kind = Kind::fail;
    std::function<void()> action;
    int seen = 0;

    // Counts only changes that fit, as the && stops before ++seen for the others. With occurrence
    // 2 the first fit makes seen 1, the second fires, and the third makes it 3, so a rule fires
    // once at most. Ask it once for each change.
    bool fires(const RecordedChange& made) { return fits(made, change) && ++seen == change.occurrence; }
};

struct FaultState {
    // Both positions count recorded changes from 1, so 0 means none is chosen.
    int fail_at = 0;
    int action_at = 0;
    std::function<void()> action;
    std::vector<NamedRule> rules;
    std::vector<RecordedChange> recorded;
    FileSystemCalls inner = real_file_system_calls();  // the test's calls it wraps
};
// Global because the call table holds plain functions, which have no object to find their state
// through.
FaultState fault_state;
HandlePaths fault_paths;
// Changes are made on several threads at once (the writes of the work pool): each is recorded and
// its rules are judged under this lock, which the actions of those rules may take again.
std::recursive_mutex fault_mutex;
// The change this thread is making: its place in `recorded` and the actions due right after it.
thread_local std::size_t current_change = 0;
thread_local std::vector<std::function<void()>> after_actions;

double counter_seconds()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Records one change; true when this change is to fail.
bool record_change(ChangeCall call, const std::wstring& path, const std::wstring& destination = {})
{
    const std::lock_guard<std::recursive_mutex> lock(fault_mutex);
    // Recorded before the rules are judged, so a change that is made to fail has its place too;
    // its seconds stay 0, as timed is not reached.
    fault_state.recorded.push_back(RecordedChange{call, path, destination, counter_seconds(), 0});
    // A copy, because an action may make changes of its own, and the growing vector would leave a
    // reference dangling.
    const RecordedChange made = fault_state.recorded.back();
    // Taken before any action runs: changes made by an action add to recorded, and this change
    // must keep its own number.
    const int count = static_cast<int>(fault_state.recorded.size());
    if (count == fault_state.action_at && fault_state.action) fault_state.action();
    bool fail = false;
    // Drops what a change made by the action above may have left on this thread.
    after_actions.clear();
    // rules may be added by the actions they run
    for (std::size_t i = 0; i < fault_state.rules.size(); ++i) {
        // Every rule is asked, even once one has chosen to fail the change, so that all of them
        // keep their counts right.
        if (!fault_state.rules[i].fires(made)) continue;
        // Copied out because the action may add rules, which can move the vector and the function
        // being run with it.
        const std::function<void()> action = fault_state.rules[i].action;
        switch (fault_state.rules[i].kind) {
        case NamedRule::Kind::fail: fail = true; break;
        case NamedRule::Kind::before: action(); break;
        case NamedRule::Kind::after: after_actions.push_back(action); break;
        }
    }
    // an action may also have chosen this very change to fail
    if (count == fault_state.fail_at) fail = true;
    // an action may have made changes of its own on this thread: the change timed next is this one
    current_change = static_cast<std::size_t>(count) - 1;
    return fail;
}

// Times the real call of the change just recorded.
template <typename Call>
auto timed(Call call)
{
    // Kept in a local, as current_change is overwritten by the next change on this thread.
    const std::size_t change = current_change;
    const double start = counter_seconds();
    auto result = call();
    const double seconds = counter_seconds() - start;
    // Locked only now, so that real calls on several threads run side by side. The entry is found
    // by index because recorded may have grown during the call.
    const std::lock_guard<std::recursive_mutex> lock(fault_mutex);
    fault_state.recorded[change].seconds = seconds;
    return result;
}

// Runs the actions due right after the change just made, when it succeeded.
template <typename Result>
Result after_change(Result result, bool succeeded)
{
    // Taken out of the thread's list before they run: an action that changes files comes through
    // record_change, which clears that list. When the change failed they are dropped without
    // running.
    std::vector<std::function<void()>> actions = std::move(after_actions);
    after_actions.clear();
    if (succeeded)
        for (const auto& action : actions) action();
    return result;
}

const FileSystemCalls& real() { return fault_state.inner; }

// The result of a creation or a change of attributes that is made to fail.
constexpr NTSTATUS access_denied = static_cast<NTSTATUS>(0xC0000022);  // STATUS_ACCESS_DENIED
// A move or deletion made to fail fails for good: access denied on an existing file is waited for.
constexpr NTSTATUS write_protected = static_cast<NTSTATUS>(0xC00000A2);  // STATUS_MEDIA_WRITE_PROTECTED

std::wstring handle_path(HANDLE handle) { return fault_paths.of(handle, real()); }

std::wstring path_of(HANDLE root, const wchar_t* name, std::size_t bytes)
{
    return fault_paths.of_name(root, name, bytes, real());
}

// Creates or opens a file or folder and notes the path of the new handle, by which later writes,
// flushes, moves and deletions are named. Plain opens are remembered too, but are neither counted
// nor made to fail.
NTSTATUS NTAPI counted_create_file(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                                   PLARGE_INTEGER size, ULONG attributes, ULONG share, ULONG disposition, ULONG options,
                                   PVOID ea, ULONG ea_length)
{
    const std::wstring path = path_of(object->RootDirectory, object->ObjectName->Buffer, object->ObjectName->Length);
    // Goes by what the caller asked for, not by what happens: any disposition that could create or
    // overwrite counts, even if the file turns out to exist.
    const bool creates = disposition != FILE_OPEN;
    if (creates && record_change((options & FILE_DIRECTORY_FILE) != 0 ? ChangeCall::create_directory
                                                                       : ChangeCall::create_file,
                                 path))
        return after_change(access_denied, false);
    const auto open = [&] {
        return real().create_file(handle, access, object, io, size, attributes, share, disposition, options, ea, ea_length);
    };
    const NTSTATUS status = creates ? timed(open) : open();
    // Only after success, as a failed call leaves no handle to remember.
    if (NT_SUCCESS(status)) fault_paths.remember(*handle, path);
    return creates ? after_change(status, NT_SUCCESS(status)) : status;
}
// A write made to fail never reaches the real call, so the file keeps its content; the caller sees
// FALSE and ERROR_ACCESS_DENIED, as from a real refusal.
BOOL WINAPI counted_write_file(HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e)
{
    if (record_change(ChangeCall::write_file, handle_path(a))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return after_change(FALSE, false);
    }
    const BOOL written = timed([&] { return real().write_file(a, b, c, d, e); });
    return after_change(written, written != FALSE);
}
BOOL WINAPI counted_flush(HANDLE a)
{
    if (record_change(ChangeCall::flush, handle_path(a))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return after_change(FALSE, false);
    }
    const BOOL flushed = timed([&] { return real().flush_file_buffers(a); });
    return after_change(flushed, flushed != FALSE);
}
// Renames, deletions and attribute changes all arrive here as information set on an open handle,
// and the class tells which one it is. Other classes pass straight through, uncounted.
NTSTATUS NTAPI counted_set_information(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                       FILE_INFORMATION_CLASS information_class)
{
    std::wstring destination;
    ChangeCall call;
    switch (information_class) {
    case FileRenameInformation: {
        const auto* rename = static_cast<const FILE_RENAME_INFORMATION*>(information);
        // FileNameLength is in bytes, which is what path_of expects, and the name need not end
        // with a null.
        destination = path_of(rename->RootDirectory, rename->FileName, rename->FileNameLength);
        call = ChangeCall::move;
        break;
    }
    case FileDispositionInformation: call = ChangeCall::delete_file; break;
    case FileBasicInformation: call = ChangeCall::set_attributes; break;
    default: return real().set_information_file(file, io, information, length, information_class);
    }
    if (record_change(call, handle_path(file), destination))
        return after_change(call == ChangeCall::set_attributes ? access_denied : write_protected, false);
    const NTSTATUS status =
        timed([&] { return real().set_information_file(file, io, information, length, information_class); });
    // The handle stays open after the rename, so from here on its changes are recorded under the
    // new path.
    if (NT_SUCCESS(status) && call == ChangeCall::move) fault_paths.remember(file, destination);
    return after_change(status, NT_SUCCESS(status));
}
BOOL WINAPI counted_close(HANDLE handle)
{
    // Forgotten before the close: once closed, the same handle value may be given to another
    // thread's file, and forgetting it then would drop the wrong path.
    fault_paths.forget(handle);
    return real().close_handle(handle);
}

}  // namespace

namespace {

// Wine's RemoveDirectoryW removes the target of a directory link (when it is empty) and keeps the
// link, and DeleteFileW refuses it: the Linux rm (without -r) removes the link itself.
void remove_link(const std::wstring& link)
{
    // Wine does not wait for rm, so the loop below watches for the link to vanish, for about 5
    // seconds (500 times 10 ms). If it is still there after that, the function returns without an
    // error.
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
    // A new GUID in the name keeps tests that run at the same time out of each other's folders.
    path_ = canonical_absolute_path(append_path(temp, L"kelvane-test-" + new_guid_text(L"GUID")), tests::test_context());
    if (!path_.empty() && path_.back() == L'\\') path_.pop_back();
    Folders folders(tests::test_context());
    create_folders(folders, path_);
}

// Cleans up with direct Win32 calls and rm, so an injection still alive can neither fail nor count
// it.
TempFolder::~TempFolder() { remove_tree(path_); }

std::wstring TempFolder::operator/(const std::wstring& relative) const { return append_path(path_, relative); }

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string to_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void write_file(const std::wstring& path, std::string_view content)
{
    // Missing parent folders are made first; a file already there is replaced with the new
    // content.
    make_folder(parent_path(path));
    HANDLE file = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create test file " + wide_to_utf8(path));
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    if (written != content.size()) throw std::runtime_error("cannot write test file");
}

std::string read_file(const std::wstring& path)
{
    // Shares reading, writing and deleting, so that the file can be read while the program has it
    // open with write or delete access.
    HANDLE file = CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open test file " + wide_to_utf8(path));
    std::string content;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) content.append(buffer, read);
    CloseHandle(file);
    return content;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Climbs to the nearest folder that exists and creates the missing ones on the way back. The climb
// also ends where parent_path gives nothing or the path itself, as there is no further parent.
void make_folder(const std::wstring& path)
{
    const std::wstring long_form = long_path(path);
    const DWORD attributes = GetFileAttributesW(long_form.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
    const std::wstring parent = parent_path(path);
    if (parent != path && !parent.empty()) make_folder(parent);
    // Another thread or process may create the folder after the check above, so finding it there
    // now counts as success.
    if (!CreateDirectoryW(long_form.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot create test folder " + wide_to_utf8(path));
}

namespace {

// Lists a tree with names relative to its root and / as separator: the folder a gives "a/", which
// becomes the prefix of "a/b.txt". Links are listed but not entered, so a link back up the tree
// cannot make it run for ever. With contents null no file is read.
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
        // Skipping a folder leaves out everything below it too. The name tested ends in / for a
        // folder.
        if (skip && skip(listed)) continue;
        names.push_back(listed);
        // Folders get empty content and links a fixed mark, so a link in place of a file shows up
        // when snapshots are compared.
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
    // The order in which a folder is listed depends on the file system; sorting makes two lists
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Two snapshots are equal when the same names hold the same bytes, so a test can take one before
// and one after an operation and compare them. Files are read whole into memory.
std::vector<std::pair<std::string, std::string>> snapshot_tree(const std::wstring& root,
                                                              const std::function<bool(const std::string&)>& skip)
{
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> contents;
    walk(root, "", skip, names, &contents);
    std::sort(contents.begin(), contents.end());
    return contents;
}

// truncate sets the length without writing data, so a huge file takes next to no time or disk
// space. A file already there is cut or extended to size.
void make_sparse_file(const std::wstring& path, std::uint64_t size)
{
    make_folder(parent_path(path));
    run_process(L"Z:\\usr\\bin\\truncate",
                L"truncate -s " + std::to_wstring(size) + L" \"" + utf8_to_wide(unix_path(path)) + L"\"");
    // as with ln, the file itself tells when truncate has done its work
    for (int attempt = 0; attempt < 500; ++attempt) {
        // The size comes in two halves of 32 bits: 5 GiB is high 1 and low 0x40000000. Waiting for
        // the exact size also covers a file that existed with another length.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExW(long_path(path).c_str(), GetFileExInfoStandard, &data) &&
            ((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == size)
            return;
        Sleep(10);
    }
    throw std::runtime_error("truncate failed");
}

// levels counts the folder itself: 3 gives folder\d\d, and 1 just the folder. The loop only builds
// the names, and a single mkdir -p makes them all, parents included.
void make_nested_folders(const std::wstring& folder, int levels)
{
    std::string deepest = unix_path(folder);
    std::wstring deepest_windows = folder;
    for (int level = 1; level < levels; ++level) {
        deepest += "/d";
        deepest_windows += L"\\d";
    }
    run_process(L"Z:\\bin\\mkdir", L"mkdir -p \"" + utf8_to_wide(deepest) + L"\"");
    // The deepest folder is made last, so once it shows, all the others are there. Waits for about
    // 10 seconds.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (GetFileAttributesW(long_path(deepest_windows).c_str()) != INVALID_FILE_ATTRIBUTES) return;
        Sleep(10);
    }
    throw std::runtime_error("mkdir -p failed");
}

// Removes a whole tree with one rm, which deletes links without following them. Unlike remove_tree
// it throws when the path is still there after about 10 seconds.
void remove_with_linux(const std::wstring& path)
{
    if (GetFileAttributesW(long_path(path).c_str()) == INVALID_FILE_ATTRIBUTES) return;
    run_process(L"Z:\\bin\\rm", L"rm -rf \"" + utf8_to_wide(unix_path(path)) + L"\"");
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (GetFileAttributesW(long_path(path).c_str()) == INVALID_FILE_ATTRIBUTES) return;
        Sleep(10);
    }
    throw std::runtime_error("rm -rf failed");
}

// Nothing may stand at link yet: given an existing folder, ln -s puts the new link inside it, and
// the wait below then ends in the exception.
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

// Adds to what is already in the target folder and overwrites files of the same name. A link to a
// folder is copied as a real folder with the target's content, since only the folder attribute is
// asked.
void copy_tree(const std::wstring& from, const std::wstring& to)
{
    make_folder(to);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((long_path(from) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot list a test folder");
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            copy_tree(append_path(from, name), append_path(to, name));
        else if (!CopyFileW(long_path(append_path(from, name)).c_str(), long_path(append_path(to, name)).c_str(), FALSE))
            throw std::runtime_error("cannot copy a test folder");
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

void make_hard_link(const std::wstring& existing, const std::wstring& link)
{
    run_process(L"Z:\\bin\\ln", L"ln \"" + utf8_to_wide(unix_path(existing)) + L"\" \"" +
                                       utf8_to_wide(unix_path(link)) + L"\"");
    // A hard link looks like any other file, so its mere existence is the sign that ln is done.
    for (int attempt = 0; attempt < 500 && !exists(link); ++attempt) Sleep(10);
    if (!exists(link)) throw std::runtime_error("ln failed");
}

namespace {

// Whether Everyone may write the file or folder, as Wine shows it.
bool everyone_may_write(const std::wstring& path)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; READ_CONTROL is enough to
    // read the access list.
    const HANDLE handle = CreateFileW(long_path(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error =
        GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor);
    CloseHandle(handle);
    if (error != ERROR_SUCCESS) return false;
    bool writable = false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    // Looks only at entries that allow access. Without an access list the loop does not run and
    // the answer is false.
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone) && (allowed->Mask & FILE_WRITE_DATA) != 0)
            writable = true;
    }
    FreeSid(everyone);
    // dacl points into this descriptor, so it is freed only after the loop.
    LocalFree(descriptor);
    return writable;
}

}  // namespace

void make_world_writable(const std::wstring& path)
{
    run_process(L"Z:\\bin\\chmod", L"chmod 0777 \"" + utf8_to_wide(unix_path(path)) + L"\"");
    // Wine does not wait for a Unix program: the permissions tell when chmod is done
    for (int attempt = 0; attempt < 500 && !everyone_may_write(path); ++attempt) Sleep(10);
    if (!everyone_may_write(path)) throw std::runtime_error("chmod failed");
}

void make_looping_link(const std::wstring& link)
{
    // The target is the link's own name without a folder, which Linux resolves beside the link, so
    // it leads back to itself.
    run_process(L"Z:\\bin\\ln", L"ln -s \"" + last_component(link) + L"\" \"" + utf8_to_wide(unix_path(link)) + L"\"");
    for (int attempt = 0; attempt < 500; ++attempt) {
        // Such a link cannot be resolved, so its attributes cannot be read even when it is there.
        // Before ln has run the error is file not found; any other error means that the link
        // exists.
        if (GetFileAttributesW(long_path(link).c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND)
            return;
        Sleep(10);
    }
    throw std::runtime_error("ln -s failed");
}

// Moves the folder aside to folder.moved and puts a link to target in its place. False means that
// the rename was refused, for instance because something holds the folder open; nothing has
// changed then.
bool swap_folder_for_link(const std::wstring& folder, const std::wstring& target)
{
    if (!MoveFileExW(long_path(folder).c_str(), long_path(folder + L".moved").c_str(), 0)) return false;
    make_directory_link(target, folder);
    return true;
}

void put_folder_back(const std::wstring& folder)
{
    // The link goes first, since a rename without flags does not replace what stands at the new
    // name.
    remove_link(folder);
    if (!MoveFileExW(long_path(folder + L".moved").c_str(), long_path(folder).c_str(), 0))
        throw std::runtime_error("cannot rename a test folder back");
}

namespace {

int wait_for_exit(PROCESS_INFORMATION& process)
{
    WaitForSingleObject(process.hProcess, INFINITE);
    // Stays 1 when no exit code can be read.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// Starts a program with its standard handles on NUL.
// The child's standard output goes to `output` when it is given, to NUL otherwise.
PROCESS_INFORMATION start_process(const std::wstring& application, const std::wstring& command_line, DWORD flags,
                                  HANDLE output = nullptr)
{
    // The child gets its standard handles by inheritance, so NUL has to be opened as inheritable
    // and create_process told to pass such handles on.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open NUL");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    if (output != nullptr) startup.hStdOutput = output;
    PROCESS_INFORMATION process{};
    const DWORD error = create_process(application, command_line, TRUE, flags, nullptr, startup, process);
    // The child has its own copy by now, so this one is closed whether the start worked or not.
    CloseHandle(nul);
    if (error != ERROR_SUCCESS) throw std::runtime_error("CreateProcessW failed: " + std::to_string(error));
    return process;
}

}  // namespace

DWORD create_process(const std::wstring& application, const std::wstring& command_line, BOOL inherit_handles,
                     DWORD flags, void* environment, STARTUPINFOW& startup, PROCESS_INFORMATION& process)
{
    // Wine's process start fails now and then with ERROR_INTERNAL_ERROR when the whole suite runs at once;
    // the program never started, so starting it again is the same run.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // CreateProcessW may write into the command line, so each attempt gets a fresh copy.
        std::wstring mutable_line = command_line;
        if (CreateProcessW(application.c_str(), mutable_line.data(), nullptr, nullptr, inherit_handles, flags,
                           environment, nullptr, &startup, &process)) {
            // A Linux program (ln, rm, truncate, mkdir) is started by Wine outside its processes: it
            // gives no process handle and leaves in hThread whatever its stack held there, often a
            // handle of this process. Closing that closed, say, the semaphore of a condition variable
            // of the work pool: its waits then failed at once (two workers spun on a handle of another
            // type) and a caller waited for ever for the pool's mutex, as suites under load showed.
            if (process.hProcess == nullptr) process.hThread = nullptr;
            return ERROR_SUCCESS;
        }
        error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR) break;
        // Only the passing error gets here; with five attempts the pauses add up to one second,
        // and then that error is returned.
        Sleep(200);
    }
    return error;
}

int run_process(const std::wstring& application, const std::wstring& command_line)
{
    PROCESS_INFORMATION process = start_process(application, command_line, 0);
    return wait_for_exit(process);
}

// Returns timed_out in place of an exit code when the program runs longer than allowed.
int run_process_within(const std::wstring& application, const std::wstring& command_line, unsigned long milliseconds)
{
    PROCESS_INFORMATION process = start_process(application, command_line, 0);
    if (WaitForSingleObject(process.hProcess, milliseconds) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 99);
        // Termination only begins with the call above; waiting makes sure that the process has
        // ended before the test goes on, and closes its handles.
        wait_for_exit(process);
        return timed_out;
    }
    return wait_for_exit(process);
}

int run_process_with_output(const std::wstring& application, const std::wstring& command_line,
                            const std::wstring& output_file)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = CreateFileW(long_path(output_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + wide_to_utf8(output_file));
    try {
        PROCESS_INFORMATION process = start_process(application, command_line, 0, output);
        // The child writes through its inherited copy, so this one is not needed while waiting.
        // The handler below closes it when the program could not be started.
        CloseHandle(output);
        return wait_for_exit(process);
    } catch (...) {
        CloseHandle(output);
        throw;
    }
}

// All programs are created suspended and then resumed in a row, so that they run side by side as
// closely as possible; the exit codes come back in the order of programs. Resuming needs a thread
// handle, which a Linux program started by Wine does not give.
std::vector<int> run_processes_together(const std::vector<std::pair<std::wstring, std::wstring>>& programs)
{
    std::vector<PROCESS_INFORMATION> processes;
    for (const auto& [application, command_line] : programs)
        processes.push_back(start_process(application, command_line, CREATE_SUSPENDED));
    for (const PROCESS_INFORMATION& process : processes) ResumeThread(process.hThread);
    std::vector<int> codes;
    for (PROCESS_INFORMATION& process : processes) codes.push_back(wait_for_exit(process));
    return codes;
}

namespace {

// Whether the root exists and a handle to it leads to that root.
bool names_this_drive(const std::wstring& root)
{
    const HANDLE handle = CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    return length > 0 && length < MAX_PATH && _wcsicmp(buffer, (L"\\\\?\\" + root).c_str()) == 0;
}

}  // namespace

DriveLetter::DriveLetter(wchar_t letter, const std::wstring& folder) : letter_(letter)
{
    make_folder(folder);
    // With -f an existing link for the letter is replaced, and -n keeps ln from following that
    // link and creating the new one inside its folder.
    run_process(L"Z:\\bin\\ln", L"ln -sfn \"" + utf8_to_wide(unix_path(folder)) + L"\" \"" + unix_letter() + L"\"");
    // Wine does not wait for a Unix program: the drive itself tells when ln is done. Wine's table
    // of drives, which names the folder a handle leads to, may lag behind by a second: wait until
    // it names the new drive too.
    for (int attempt = 0; attempt < 500 && !names_this_drive(root()); ++attempt) Sleep(10);
}

DriveLetter::~DriveLetter()
{
    run_process(L"Z:\\bin\\rm", L"rm -f \"" + unix_letter() + L"\"");
    for (int attempt = 0; attempt < 500 && GetFileAttributesW(root().c_str()) != INVALID_FILE_ATTRIBUTES; ++attempt)
        Sleep(10);
    // Wine remembers a drive's folder for a second: until then it may name a new folder that
    // happens to get the removed one's inode by the old letter, in any program of the prefix.
    Sleep(1100);
}

std::wstring DriveLetter::root() const { return std::wstring(1, letter_) + L":\\"; }

// Wine keeps a drive as a link in the prefix's dosdevices folder, named by the small letter and a
// colon: T becomes dosdevices/t: there. The prefix is read from WINEPREFIX.
std::wstring DriveLetter::unix_letter() const
{
    wchar_t prefix[32768];
    const DWORD length = GetEnvironmentVariableW(L"WINEPREFIX", prefix, 32768);
    return std::wstring(prefix, length) + L"/dosdevices/" + static_cast<wchar_t>(towlower(letter_)) + L":";
}

// Gives the error text of what the action throws, or an empty text when it ends normally.
// Exceptions not derived from std::exception pass through.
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
    return canonical_absolute_path(append_path(utf8_to_wide(KELVANE_SOURCE_DIR), relative), tests::test_context());
}

std::wstring fake_unity_exe(const std::wstring& variant)
{
    return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/fixtures/fake_unity_") + variant + L".exe", tests::test_context());
}

std::wstring program_folder()
{
    wchar_t buffer[32768];
    GetModuleFileNameW(nullptr, buffer, 32768);
    return parent_path(buffer);
}

FaultInjection::FaultInjection()
    : calls_([](FileSystemCalls& calls) {
          fault_state = FaultState{};
          fault_paths.clear();
          // Taken before the entries below are replaced; otherwise the counted functions would
          // call themselves.
          fault_state.inner = calls;
          calls.create_file = &counted_create_file;
          calls.write_file = &counted_write_file;
          calls.flush_file_buffers = &counted_flush;
          calls.set_information_file = &counted_set_information;
          calls.close_handle = &counted_close;
      })
{
}

FaultInjection::~FaultInjection()
{
    // Has to come before the reset: timed stores its result by index in recorded, which the reset
    // empties. The injection's table stays the test's calls until calls_ is destroyed, after this
    // body.
    wait_for_deferred();
    // the calls wrapped stay: a handle opened through the injection may close after it ends
    const FileSystemCalls inner = fault_state.inner;
    fault_state = FaultState{};
    fault_state.inner = inner;
    fault_paths.clear();
}

const FileSystemCalls& FaultInjection::calls() const { return calls_.calls(); }

// These names are also the words that named_change accepts.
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
    }
    return "";
}

// Only a last part made of digits is an occurrence, so the colon of a drive stays in the path:
// move:C:\a.txt:2 is the second move that fits C:\a.txt, and write:C:\a.txt the first such write.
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
    // Tries the calls by number up to set_attributes, so it relies on that being the last value; a
    // call added after it would not be found.
    for (int c = 0; c <= static_cast<int>(ChangeCall::set_attributes); ++c)
        if (call == change_call_name(static_cast<ChangeCall>(c))) return NamedChange{static_cast<ChangeCall>(c), rest, occurrence};
    throw std::runtime_error("unknown change call: " + call);
}

// Counts from 1, as fail_change does: in create a, write a, write a the second write of a is at 3.
// A result of 0 means that no change fits.
int position_of(const std::vector<RecordedChange>& changes, const NamedChange& change)
{
    int seen = 0;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (fits(changes[i], change) && ++seen == change.occurrence) return static_cast<int>(i) + 1;
    return 0;
}

// n counts from the start of the injection, so a position already passed has no effect.
void FaultInjection::fail_change(int n) { fault_state.fail_at = n; }

// A rule counts only the changes that come after it is added, whatever was recorded before.
void FaultInjection::fail(const NamedChange& change)
{
    fault_state.rules.push_back(NamedRule{change, NamedRule::Kind::fail, {}});
}

// The action runs while the change is recorded, ahead of the real call and under the lock, so
// changes on other threads wait for it.
void FaultInjection::before(const NamedChange& change, std::function<void()> action)
{
    fault_state.rules.push_back(NamedRule{change, NamedRule::Kind::before, std::move(action)});
}

// The action runs only when the change succeeds, on the thread that made it and outside the lock.
void FaultInjection::after(const NamedChange& change, std::function<void()> action)
{
    fault_state.rules.push_back(NamedRule{change, NamedRule::Kind::after, std::move(action)});
}

// Refers to the live list without taking the lock, so read it when no change is under way; the end
// of the injection empties it.
const std::vector<RecordedChange>& FaultInjection::recorded() const { return fault_state.recorded; }

bool FaultInjection::holds_open_inside(const std::wstring& folder) const
{
    // Knows the handles opened through the injection and not yet closed, not those of the helpers
    // above.
    return fault_paths.any_inside(long_path(folder));
}

void FaultInjection::before_change(int n, std::function<void()> action)
{
    // There is room for one such action: a second call replaces the first.
    fault_state.action_at = n;
    fault_state.action = std::move(action);
}

// Includes the changes that were made to fail.
int FaultInjection::changes() const { return static_cast<int>(fault_state.recorded.size()); }

}  // namespace kelvane::tests
