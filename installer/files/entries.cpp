#include "files/entries.h"

#include <cstring>
#include <cwchar>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace kelvane {

namespace {

DWORD error_of(NTSTATUS status) { return RtlNtStatusToDosError(status); }

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// GetFullPathNameW (through the calls of the context), the buffer enlarged until the result fits.
std::wstring get_full_path(const std::wstring& path, const OperationContext& context)
{
    std::vector<wchar_t> buffer(260);
    for (;;) {
        const DWORD length = context.calls->get_full_path_name(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) throw_filesystem_error("full path", path, GetLastError());
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length);
    }
}

// The full form of path. Default Windows resolves no plain path of MAX_PATH characters or more:
// such a path, when absolute, is already full (a \\?\ path always is), and a relative one is joined
// to the full form of what it is relative to (the current folder, the current folder of its drive,
// or the root of the current drive).
std::wstring full_path(const std::wstring& path, const OperationContext& context)
{
    if (path.size() < MAX_PATH && !is_long_form(path)) return get_full_path(path, context);
    if (is_absolute_path(path)) return path;
    if (is_drive_relative(path)) return append_path(get_full_path(path.substr(0, 2), context), path.substr(2));
    if (is_root_relative(path)) return append_path(get_full_path(L"\\", context), path.substr(1));
    return append_path(get_full_path(L".", context), path);
}

}  // namespace

std::uint64_t free_bytes_of(const Folder& folder)
{
    const std::wstring path = folder.path.back() == L'\\' ? folder.path : folder.path + L"\\";
    ULARGE_INTEGER available{};
    if (!folder.handle.calls().get_disk_free_space(path.c_str(), &available, nullptr, nullptr))
        throw_filesystem_error("free space", folder.path, GetLastError());
    return available.QuadPart;
}

std::vector<FolderEntry> list_folder(const Folder& folder)
{
    // Through a handle of its own, closed when the listing is done: Wine keeps all that a handle
    // listed until the handle closes, and a held folder stays open as long as its operation.
    const Tried<FileHandle> listed = try_open_raw(folder.handle.context(), folder.handle.get(), L"", open_for::listing);
    if (!listed) throw_filesystem_error("list folder", folder.path, listed.error);
    std::vector<FolderEntry> entries;
    // one buffer of each thread for every listing it makes
    thread_local std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
    bool restart = true;
    for (;;) {
        if (!listed.value.calls().get_file_information(listed.value.get(),
                                                       restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                                       buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(buffer[0])))) {
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) return entries;
            throw_filesystem_error("list folder", folder.path, error);
        }
        restart = false;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.push_back(FolderEntry{name, info->FileAttributes,
                                              ListedFacts{static_cast<std::uint64_t>(info->FileId.QuadPart),
                                                          static_cast<std::uint64_t>(info->EndOfFile.QuadPart),
                                                          info->LastWriteTime.QuadPart, info->ChangeTime.QuadPart}});
            if (info->NextEntryOffset == 0) break;
            bytes += info->NextEntryOffset;
        }
    }
}

unsigned long try_rename_entry(const FileHandle& entry, const Folder& to, const std::wstring& name, bool replace)
{
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFORMATION) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = to.handle.get();
    info->FileNameLength = static_cast<ULONG>(name_bytes);
    std::memcpy(info->FileName, name.data(), name_bytes);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = entry.calls().set_information_file(entry.get(), &io, info, static_cast<ULONG>(buffer.size()),
                                                               FileRenameInformation);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : error_of(status);
}

unsigned long try_delete_entry(const FileHandle& entry)
{
    FILE_DISPOSITION_INFORMATION disposition{TRUE};
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        entry.calls().set_information_file(entry.get(), &io, &disposition, sizeof(disposition), FileDispositionInformation);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : error_of(status);
}

unsigned long try_set_entry_attributes(const FileHandle& entry, DWORD attributes)
{
    FILE_BASIC_INFORMATION basic{};
    // FILE_ATTRIBUTE_NORMAL stands for "no attribute" (0 would leave them unchanged)
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        entry.calls().set_information_file(entry.get(), &io, &basic, sizeof(basic), FileBasicInformation);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : error_of(status);
}

std::optional<DWORD> plain_entry_attributes(const Folder& folder, const std::wstring& name,
                                            const std::wstring& path_for_errors, const OpenPreset& preset)
{
    HeldFileWait wait = no_wait();
    const Tried<Opened> entry = try_open_checked(folder, name, preset, wait);
    if (!entry) {
        if (is_missing(entry.error)) return std::nullopt;
        throw_filesystem_error("status", path_for_errors, entry.error);
    }
    return entry.value.facts.attributes;
}

EntryKind entry_kind(Folders& folders, const std::wstring& path)
{
    const SplitPath split = split_path(path);
    if (split.components.empty()) return open_volume(folders, split, path) ? EntryKind::directory : EntryKind::missing;
    const Place place = place_of(folders, path);
    if (!place.folder) return EntryKind::missing;
    HeldFileWait wait = no_wait();
    const Tried<Opened> entry = try_open_checked(*place.folder, place.name, open_for::looking, wait);
    if (!entry) {
        if (is_missing(entry.error)) return EntryKind::missing;
        throw_filesystem_error("status", path, entry.error);
    }
    if (entry.value.facts.is_directory()) return EntryKind::directory;
    if (entry.value.facts.is_device()) return EntryKind::other;
    return EntryKind::regular_file;
}

bool path_exists(Folders& folders, const std::wstring& path) { return entry_kind(folders, path) != EntryKind::missing; }

bool keep_if_folder(Folders& folders, const std::wstring& path)
{
    try {
        if (open_folder(folders, path)) return true;
    } catch (const std::exception&) {
        // what is there, or the failure of looking at it, is told below as entry_kind tells it
    }
    // none, or something else than a folder: a file, a link to a file, an entry that cannot be listed
    return entry_kind(folders, path) == EntryKind::directory;
}

void require_plain_path(Folders& folders, const std::wstring& path)
{
    const Place place = place_of(folders, path);
    if (place.folder) plain_entry_attributes(*place.folder, place.name, path);
}

namespace {

// "Путь не распознан: «" + the path as it was given + "»".
[[noreturn]] void throw_unresolvable(const std::wstring& path)
{
    throw_operation_error(messages::path_unresolvable + (L"«" + path + L"»"));
}

// A name Windows cannot give a file: a character it refuses in names ('?' only in the prefix \\?\).
bool has_refused_character(const std::wstring& path)
{
    const std::size_t start = is_long_form(path) ? 4 : 0;
    for (std::size_t at = start; at < path.size(); ++at) {
        const wchar_t c = path[at];
        if (c < L' ' || std::wcschr(L"<>\"|?*", c) != nullptr) return true;
    }
    return false;
}

}  // namespace

std::wstring canonical_absolute_path(const std::wstring& path, const OperationContext& context)
{
    Folders folders(context);
    return canonical_absolute_path(folders, path);
}

std::wstring canonical_absolute_path(Folders& folders, const std::wstring& path)
{
    std::wstring full;
    try {
        full = full_path(path, folders.context());
    } catch (const OperationError&) {
        throw_unresolvable(path);  // blank, or nothing Windows makes a path of
    }
    // a device (CON, NUL, ...) or a name no file can have
    if (full.starts_with(L"\\\\.\\") || has_refused_character(full)) throw_unresolvable(path);
    std::wstring normal = lexically_normal_path(full);
    require_plain_path(folders, normal);
    return normal;
}

bool delete_folder_if_empty(Folders& folders, const std::wstring& path)
{
    folders.release(path);
    const Place place = place_of(folders, path);
    if (!place.folder) return false;
    HeldFileWait wait(folders.context());
    Tried<Opened> folder = try_open_checked(*place.folder, place.name, open_for::deleting_folder, wait);
    if (!folder) {
        if (is_missing(folder.error)) return false;
        throw_filesystem_error("delete", path, folder.error);
    }
    const unsigned long error = try_delete_entry(folder.value.handle);
    if (error == ERROR_SUCCESS) return true;
    if (error == ERROR_DIR_NOT_EMPTY) return false;
    throw_filesystem_error("delete", path, error);
}

std::vector<std::wstring> missing_folders(Folders& folders, const std::wstring& folder)
{
    std::vector<std::wstring> missing;
    for (std::wstring path = long_path(folder);
         !split_path(path).components.empty() && entry_kind(folders, path) == EntryKind::missing; path = parent_path(path))
        missing.insert(missing.begin(), path);
    return missing;
}

void delete_file(Folders& folders, const std::wstring& path, HeldFileWait& wait)
{
    // A file this run wrote may still be closing on the pool: Windows removes a file marked for
    // deletion only once its last handle is closed, so the deletion would not be seen at once.
    wait_for_deferred();
    const Place place = place_of(folders, path);
    if (!place.folder) return;
    Tried<Opened> file = try_open_checked(*place.folder, place.name, open_for::deleting, wait);
    if (!file) {
        if (is_missing(file.error)) return;
        throw_filesystem_error("delete", path, file.error);
    }
    const FileHandle& handle = file.value.handle;
    const DWORD attributes = file.value.facts.attributes;
    // Windows deletes no read-only file: the bit comes off first, and back on when the deletion fails.
    const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    unsigned long error = ERROR_SUCCESS;
    if (read_only && (error = try_set_entry_attributes(handle, attributes & ~FILE_ATTRIBUTE_READONLY)) != ERROR_SUCCESS)
        throw_filesystem_error("delete", path, error);
    error = retry_while_held(wait, [&] { return try_delete_entry(handle); }, [](unsigned long) { return true; }, path);
    if (error == ERROR_SUCCESS) return;
    if (read_only) try_set_entry_attributes(handle, attributes);
    throw_filesystem_error("delete", path, error);
}

}  // namespace kelvane
