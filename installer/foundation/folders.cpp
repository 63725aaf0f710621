#include "foundation/folders.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/retry.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace kelvane {

namespace {

constexpr ACCESS_MASK folder_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Folders of an operation: others may read and write in them, but not rename or delete them.
constexpr ULONG share_held = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool equal_ignoring_case(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

struct IgnoringCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    }
};

// True when path is folder or lies below it (both long form).
bool is_at_or_below(const std::wstring& path, const std::wstring& folder)
{
    if (path.size() < folder.size() || !equal_ignoring_case(path.substr(0, folder.size()), folder)) return false;
    return path.size() == folder.size() || folder.back() == L'\\' || path[folder.size()] == L'\\';
}

struct HeldFolder {
    FileHandle handle;
    std::wstring display;
    std::wstring final_path;
};

// The folders held by the operation. Workers of the pool open and look up folders at the same
// time; nothing is released while they work.
struct HeldState {
    bool active = false;
    std::vector<std::wstring> roots;  // long form
    std::mutex mutex;                 // guards folders
    std::map<std::wstring, HeldFolder, IgnoringCase> folders;
};

HeldState& held()
{
    static HeldState state;
    return state;
}

bool is_held_folder(const std::wstring& path)
{
    for (const std::wstring& root : held().roots)
        if (is_at_or_below(path, root)) return true;
    return false;
}

// A path split into its volume's root and the components below it.
struct SplitPath {
    std::wstring volume;          // long form, ending in a separator: "\\?\C:\", "\\?\UNC\server\share\"
    std::wstring volume_display;  // "C:\", "\\server\share\", or the long form
    std::vector<std::wstring> components;
};

std::vector<std::wstring> split_components(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool is_drive(const std::wstring& text)
{
    return text.size() == 2 && text[1] == L':' &&
           ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
}

SplitPath split_path(const std::wstring& path)
{
    if (!is_absolute_path(path)) throw_operation_error(messages::relative_path_refused);
    std::wstring text = path;
    for (auto& c : text)
        if (c == L'/') c = L'\\';
    SplitPath split;
    std::vector<std::wstring> parts;
    const auto starts_with = [&](const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; };
    if (starts_with(L"\\\\?\\UNC\\") || starts_with(L"\\??\\UNC\\")) {
        parts = split_components(text.substr(8));
        if (parts.size() < 2) throw_operation_error(messages::relative_path_refused);
        split.volume = L"\\\\?\\UNC\\" + parts[0] + L"\\" + parts[1] + L"\\";
        split.volume_display = split.volume;
        parts.erase(parts.begin(), parts.begin() + 2);
    } else if (starts_with(L"\\\\?\\") || starts_with(L"\\\\.\\") || starts_with(L"\\??\\")) {
        parts = split_components(text.substr(4));
        if (parts.empty()) throw_operation_error(messages::relative_path_refused);
        split.volume = L"\\\\?\\" + parts[0] + L"\\";
        split.volume_display = is_drive(parts[0]) && text[2] == L'?' ? parts[0] + L"\\" : text.substr(0, 4) + parts[0] + L"\\";
        parts.erase(parts.begin());
    } else if (starts_with(L"\\\\")) {
        parts = split_components(text.substr(2));
        if (parts.size() < 2) throw_operation_error(messages::relative_path_refused);
        split.volume = L"\\\\?\\UNC\\" + parts[0] + L"\\" + parts[1] + L"\\";
        split.volume_display = L"\\\\" + parts[0] + L"\\" + parts[1] + L"\\";
        parts.erase(parts.begin(), parts.begin() + 2);
    } else {
        parts = split_components(text.substr(2));
        split.volume = L"\\\\?\\" + text.substr(0, 2) + L"\\";
        split.volume_display = text.substr(0, 2) + L"\\";
    }
    split.components = std::move(parts);
    return split;
}

DWORD error_of(NTSTATUS status) { return RtlNtStatusToDosError(status); }

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// NtCreateFile by full NT path (root null) or relative to a folder handle.
FileHandle nt_open(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                   ULONG options, ULONG attributes, DWORD& error)
{
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        file_system_calls().create_file(&handle, access, &object, &io, nullptr, attributes, share, disposition,
                                        options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    error = NT_SUCCESS(status) ? ERROR_SUCCESS : error_of(status);
    return FileHandle(NT_SUCCESS(status) ? handle : INVALID_HANDLE_VALUE);
}

// Where a handle leads, as GetFinalPathNameByHandleW names it; nothing when that name is longer
// than the call can give (Wine gives at most MAX_PATH characters).
std::optional<std::wstring> final_path_of(HANDLE handle, const std::wstring& path)
{
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const DWORD length = file_system_calls().get_final_path(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length > 0 && length < buffer.size()) return std::wstring(buffer.data(), length);
        if (length == 0) {
            if (GetLastError() == ERROR_MORE_DATA) return std::nullopt;
            throw_filesystem_error("final_path", path, GetLastError());
        }
        buffer.resize(length + 1);
    }
}

// The name of a handle on its volume ("\users\root"), links resolved.
std::wstring volume_name_of(HANDLE handle, const std::wstring& path)
{
    std::vector<std::uint8_t> buffer(sizeof(FILE_NAME_INFORMATION) + 65536);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = file_system_calls().query_information_file(
        handle, &io, buffer.data(), static_cast<ULONG>(buffer.size()), static_cast<FILE_INFORMATION_CLASS>(9));
    if (!NT_SUCCESS(status)) throw_filesystem_error("final_path", path, error_of(status));
    const auto* info = reinterpret_cast<const FILE_NAME_INFORMATION*>(buffer.data());
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

[[noreturn]] void refuse_link(const std::wstring& display) { throw_operation_error(messages::path_through_link + display); }

std::wstring child_display(const OpenFolder& folder, const std::wstring& name)
{
    return append_path(folder.display, name);
}

OpenFolder borrowed(const std::wstring& path, const HeldFolder& folder)
{
    OpenFolder open;
    open.handle = folder.handle.get();
    open.path = path;
    open.display = folder.display;
    open.final_path = folder.final_path;
    return open;
}

// Keeps a checked folder: held by the operation when it lies at or below its roots (and its way
// there), owned by the result otherwise.
OpenFolder keep(FileHandle handle, const std::wstring& path, const std::wstring& display, const std::wstring& final_path)
{
    if (held().active) {
        const std::lock_guard<std::mutex> lock(held().mutex);
        // another thread may have opened it meanwhile: the first one stays, this handle closes
        const auto entry = held().folders.emplace(path, HeldFolder{std::move(handle), display, final_path}).first;
        return borrowed(path, entry->second);
    }
    OpenFolder open;
    open.handle = handle.get();
    open.owned = std::move(handle);
    open.path = path;
    open.display = display;
    open.final_path = final_path;
    return open;
}

const HeldFolder* find_held(const std::wstring& path)
{
    if (!held().active) return nullptr;
    const std::lock_guard<std::mutex> lock(held().mutex);
    const auto found = held().folders.find(path);
    return found == held().folders.end() ? nullptr : &found->second;
}

OpenFolder open_volume(const SplitPath& split, const std::wstring& path)
{
    if (const HeldFolder* folder = find_held(split.volume)) return borrowed(split.volume, *folder);
    DWORD error = ERROR_SUCCESS;
    FileHandle handle =
        nt_open(nullptr, L"\\??\\" + split.volume.substr(4), folder_access, share_all, FILE_OPEN, FILE_DIRECTORY_FILE, 0, error);
    if (!handle) throw_filesystem_error("status", path, error);
    const std::wstring final_path = final_path_of(handle.get(), split.volume).value_or(split.volume);
    return keep(std::move(handle), split.volume, split.volume_display, final_path);
}

// The checked child folder `name` of parent: nothing when there is none (or it is a file) and
// `create` is false; created when missing and `create` is true.
std::optional<OpenFolder> child_folder(const OpenFolder& parent, const std::wstring& name, bool create,
                                       const std::wstring& path_for_errors, const char* operation)
{
    const std::wstring path = append_path(parent.path, name);
    if (const HeldFolder* folder = find_held(path)) return borrowed(path, *folder);
    const ULONG share = held().active && is_held_folder(path) ? share_held : share_all;
    DWORD error = ERROR_SUCCESS;
    FileHandle handle = nt_open(parent.handle, name, folder_access, share, FILE_OPEN, FILE_DIRECTORY_FILE, 0, error);
    if (!handle && is_missing(error) && create) {
        handle = nt_open(parent.handle, name, folder_access, share, FILE_CREATE, FILE_DIRECTORY_FILE, 0, error);
        // created by another program in the meantime: open what is there
        if (!handle && error == ERROR_ALREADY_EXISTS)
            handle = nt_open(parent.handle, name, folder_access, share, FILE_OPEN, FILE_DIRECTORY_FILE, 0, error);
    }
    if (!handle) {
        if ((is_missing(error) || error == ERROR_DIRECTORY) && !create) return std::nullopt;
        if (error == ERROR_DIRECTORY) throw_filesystem_error("create_directories", path_for_errors, ERROR_ALREADY_EXISTS);
        throw_filesystem_error(create ? "create_directories" : operation, path_for_errors, error);
    }
    const FileFacts facts = file_facts(handle.get(), path);
    const std::wstring final_path = require_no_link(handle.get(), parent, name, facts.attributes, true);
    return keep(std::move(handle), path, child_display(parent, name), final_path);
}

// The folder, opened from its volume's root; failures name path_for_errors (the path a caller asked about).
std::optional<OpenFolder> resolve(const std::wstring& folder, bool create, const char* operation,
                                  const std::wstring& path_for_errors)
{
    const SplitPath split = split_path(folder);
    // start from the deepest folder on the way that is held already
    std::size_t start = split.components.size();
    std::wstring path = split.volume;
    std::vector<std::wstring> prefixes{split.volume};
    for (const std::wstring& component : split.components) prefixes.push_back(path = append_path(path, component));
    while (start > 0 && find_held(prefixes[start]) == nullptr) --start;
    std::optional<OpenFolder> current;
    if (start == 0)
        current = open_volume(split, path_for_errors);
    else
        current = borrowed(prefixes[start], *find_held(prefixes[start]));
    for (std::size_t i = start; i < split.components.size(); ++i) {
        std::optional<OpenFolder> next =
            child_folder(*current, split.components[i], create, path_for_errors, operation);
        if (!next) return std::nullopt;
        current = std::move(next);
    }
    return current;
}

// The open parent folder of path and its last component; nothing when the folder is missing.
struct Place {
    std::optional<OpenFolder> folder;
    std::wstring name;
};

Place place_of(const std::wstring& path, const char* operation)
{
    const SplitPath split = split_path(path);
    if (split.components.empty()) return Place{};
    return Place{resolve(parent_path(long_path(path)), false, operation, path), split.components.back()};
}

}  // namespace

HeldFolders::HeldFolders(const std::vector<std::wstring>& roots)
{
    HeldState& state = held();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.folders.clear();
    state.roots.clear();
    for (const std::wstring& root : roots) {
        if (root.empty()) continue;
        std::wstring long_form = long_path(root);
        while (long_form.size() > 1 && long_form.back() == L'\\' && split_path(long_form).components.size() > 0)
            long_form.pop_back();
        state.roots.push_back(long_form);
    }
    state.active = true;
}

HeldFolders::~HeldFolders()
{
    wait_for_closes();
    HeldState& state = held();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.folders.clear();
    state.roots.clear();
    state.active = false;
}

void close_written_file(FileHandle file)
{
    if (held().active)
        close_later(std::move(file));
    else
        file.reset();
}

void release_folders(const std::wstring& folder)
{
    const std::wstring path = long_path(folder);
    // files written inside are closed first: Windows renames no folder with a handle open inside
    wait_for_closes();
    const std::lock_guard<std::mutex> lock(held().mutex);
    auto& folders = held().folders;
    for (auto it = folders.begin(); it != folders.end();) {
        if (is_at_or_below(it->first, path))
            it = folders.erase(it);
        else
            ++it;
    }
}

std::optional<OpenFolder> open_folder(const std::wstring& folder) { return resolve(folder, false, "status", folder); }

OpenFolder create_folders(const std::wstring& folder)
{
    return *resolve(folder, true, "create_directories", folder);
}

std::optional<OpenFolder> open_child_folder(const OpenFolder& parent, const std::wstring& name)
{
    return child_folder(parent, name, false, append_path(parent.path, name), "status");
}

CreatedFolder create_child_folder(const OpenFolder& parent, const std::wstring& name, bool existing_is_fine)
{
    const std::wstring path = append_path(parent.path, name);
    const ULONG share = held().active && is_held_folder(path) ? share_held : share_all;
    DWORD error = ERROR_SUCCESS;
    FileHandle handle = nt_open(parent.handle, name, folder_access, share, FILE_CREATE, FILE_DIRECTORY_FILE, 0, error);
    if (!handle) {
        if (error == ERROR_ALREADY_EXISTS && existing_is_fine)
            if (std::optional<OpenFolder> existing = open_child_folder(parent, name)) return CreatedFolder{std::move(existing)};
        return CreatedFolder{std::nullopt, error};
    }
    const std::wstring final_path = final_path_of(handle.get(), path).value_or(append_path(parent.final_path, name));
    return CreatedFolder{keep(std::move(handle), path, child_display(parent, name), final_path)};
}

FileHandle open_in_folder(const OpenFolder& folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                          ULONG disposition, ULONG options, ULONG attributes, DWORD& error)
{
    return nt_open(folder.handle, name, access, share, disposition, options, attributes, error);
}

FileFacts file_facts(HANDLE file, const std::wstring& path)
{
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    const FileSystemCalls& calls = file_system_calls();
    if (!calls.get_file_information(file, FileBasicInfo, &basic, sizeof(basic)) ||
        !calls.get_file_information(file, FileStandardInfo, &standard, sizeof(standard)))
        throw_filesystem_error("status", path, GetLastError());
    return FileFacts{basic.FileAttributes, static_cast<std::uint64_t>(standard.EndOfFile.QuadPart), standard.NumberOfLinks};
}

std::wstring require_no_link(HANDLE entry, const OpenFolder& folder, const std::wstring& name, DWORD attributes,
                             bool check_final_path)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) refuse_link(child_display(folder, name));
    if (!check_final_path) return {};
    const std::wstring path = append_path(folder.path, name);
    const std::wstring expected = append_path(folder.final_path, name);
    // a short (8.3) name leads to the long name of the same entry
    const bool short_name = name.find(L'~') != std::wstring::npos;
    if (const std::optional<std::wstring> final_path = final_path_of(entry, path)) {
        if (equal_ignoring_case(*final_path, expected) ||
            (short_name && equal_ignoring_case(parent_path(*final_path), folder.final_path)))
            return *final_path;
        refuse_link(child_display(folder, name));
    }
    // beyond the reach of the final path: the names on the volume tell the same
    const std::wstring entry_name = volume_name_of(entry, path);
    const std::wstring folder_name = volume_name_of(folder.handle, folder.path);
    if (equal_ignoring_case(entry_name, append_path(folder_name, name)) ||
        (short_name && equal_ignoring_case(parent_path(entry_name), folder_name)))
        return expected;
    refuse_link(child_display(folder, name));
}

std::vector<FolderEntry> list_folder(const OpenFolder& folder, const char* operation)
{
    std::vector<FolderEntry> entries;
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
    bool restart = true;
    for (;;) {
        if (!file_system_calls().get_file_information(folder.handle,
                                                      restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                                      buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(buffer[0])))) {
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) return entries;
            throw_filesystem_error(operation, folder.path, error);
        }
        restart = false;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") entries.push_back(FolderEntry{name, info->FileAttributes});
            if (info->NextEntryOffset == 0) break;
            bytes += info->NextEntryOffset;
        }
    }
}

DWORD rename_entry(HANDLE entry, const OpenFolder& to, const std::wstring& name, bool replace)
{
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFORMATION) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = to.handle;
    info->FileNameLength = static_cast<ULONG>(name_bytes);
    std::memcpy(info->FileName, name.data(), name_bytes);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = file_system_calls().set_information_file(entry, &io, info, static_cast<ULONG>(buffer.size()),
                                                                     FileRenameInformation);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : error_of(status);
}

DWORD delete_entry(HANDLE entry)
{
    FILE_DISPOSITION_INFORMATION disposition{TRUE};
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        file_system_calls().set_information_file(entry, &io, &disposition, sizeof(disposition), FileDispositionInformation);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : error_of(status);
}

DWORD set_entry_attributes(HANDLE entry, DWORD attributes)
{
    FILE_BASIC_INFORMATION basic{};
    basic.FileAttributes = attributes;
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        file_system_calls().set_information_file(entry, &io, &basic, sizeof(basic), FileBasicInformation);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : error_of(status);
}

std::optional<DWORD> plain_entry_attributes(const OpenFolder& folder, const std::wstring& name, const std::wstring& path)
{
    DWORD error = ERROR_SUCCESS;
    const FileHandle entry =
        open_in_folder(folder, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, FILE_OPEN, 0, 0, error);
    if (!entry) {
        if (is_missing(error)) return std::nullopt;
        throw_filesystem_error("status", path, error);
    }
    const FileFacts facts = file_facts(entry.get(), path);
    require_no_link(entry.get(), folder, name, facts.attributes, (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    return facts.attributes;
}

void require_plain_path(const std::wstring& path)
{
    const Place place = place_of(path, "status");
    if (place.folder) plain_entry_attributes(*place.folder, place.name, path);
}

void create_directories(const std::wstring& folder) { create_folders(folder); }

EntryKind entry_kind(const std::wstring& path, const char* operation)
{
    const SplitPath split = split_path(path);
    if (split.components.empty()) return open_volume(split, path).handle ? EntryKind::directory : EntryKind::missing;
    const Place place = place_of(path, operation);
    if (!place.folder) return EntryKind::missing;
    DWORD error = ERROR_SUCCESS;
    FileHandle entry =
        open_in_folder(*place.folder, place.name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, FILE_OPEN, 0, 0, error);
    if (!entry) {
        if (is_missing(error)) return EntryKind::missing;
        throw_filesystem_error(operation, path, error);
    }
    const FileFacts facts = file_facts(entry.get(), path);
    const bool directory = (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    require_no_link(entry.get(), *place.folder, place.name, facts.attributes, directory);
    if (directory) return EntryKind::directory;
    if ((facts.attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::other;
    return EntryKind::regular_file;
}

bool path_exists(const std::wstring& path) { return entry_kind(path, "exists") != EntryKind::missing; }

void delete_file(const std::wstring& path)
{
    HeldFileWait wait;
    delete_file(path, wait);
}

void delete_file(const std::wstring& path, HeldFileWait& wait)
{
    const Place place = place_of(path, "remove");
    if (!place.folder) return;
    DWORD error = ERROR_SUCCESS;
    FileHandle file;
    do {
        file = open_in_folder(*place.folder, place.name,
                              DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, share_all,
                              FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0, error);
    } while (!file && wait.again(error, *place.folder, place.name));
    if (!file) {
        if (is_missing(error)) return;
        throw_filesystem_error("remove", path, error);
    }
    const FileFacts facts = file_facts(file.get(), path);
    require_no_link(file.get(), *place.folder, place.name, facts.attributes, true);
    // Windows deletes no read-only file: the bit comes off first, and back on when the deletion fails.
    const bool read_only = (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const DWORD writable = facts.attributes & ~FILE_ATTRIBUTE_READONLY;
    if (read_only && (error = set_entry_attributes(file.get(), writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable)) !=
                         ERROR_SUCCESS)
        throw_filesystem_error("remove", path, error);
    while ((error = delete_entry(file.get())) != ERROR_SUCCESS && wait.again(error, true)) {
    }
    if (error == ERROR_SUCCESS) return;
    if (read_only) set_entry_attributes(file.get(), facts.attributes);
    throw_filesystem_error("remove", path, error);
}

void enforce_redirection_trust()
{
    using SetPolicy = BOOL(WINAPI*)(int policy, void* buffer, SIZE_T length);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set_policy = kernel == nullptr ? nullptr
                                              : reinterpret_cast<SetPolicy>(reinterpret_cast<void*>(
                                                    GetProcAddress(kernel, "SetProcessMitigationPolicy")));
    if (set_policy == nullptr) return;
    constexpr int redirection_trust_policy = 16;  // ProcessRedirectionTrustPolicy
    DWORD flags = 1;                              // EnforceRedirectionTrust
    set_policy(redirection_trust_policy, &flags, sizeof(flags));
}

}  // namespace kelvane
