// Entries of folders: listing, renaming, deleting, attributes, and what is at a path, all through
// the checked folders of a folder set (files/folders.h).
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "files/folders.h"
#include "files/tree_identity.h"

namespace kelvane {

// One entry of a folder listing, "." and ".." left out.
struct FolderEntry {
    std::wstring name;
    DWORD attributes = 0;
    ListedFacts facts;
};
// The bytes that this account may still write on the volume of the opened folder; filesystem error
// "free space" naming the folder on failure.
std::uint64_t free_bytes_of(const Folder& folder);

// The entries in the order the file system lists them; filesystem error "list folder" on failure.
std::vector<FolderEntry> list_folder(const Folder& folder);

// Renames the opened file or folder to `name` in the folder `to` (replacing a file there when asked);
// the Windows error, or ERROR_SUCCESS.
unsigned long try_rename_entry(const FileHandle& entry, const Folder& to, const std::wstring& name, bool replace);
// Deletes the opened file (opened with DELETE access); the Windows error, or ERROR_SUCCESS.
unsigned long try_delete_entry(const FileHandle& entry);
// Gives the opened file (opened with FILE_WRITE_ATTRIBUTES) these attributes, its times unchanged
// (none at all is FILE_ATTRIBUTE_NORMAL); the Windows error, or ERROR_SUCCESS.
unsigned long try_set_entry_attributes(const FileHandle& entry, DWORD attributes);

enum class EntryKind { missing, directory, regular_file, other };

// What is at path; a path through a link is refused ("Путь содержит символическую ссылку или
// junction: " + that component). Only "file not found" and "path not found" (a component missing
// or a file) count as missing; any other failure raises the filesystem error.
EntryKind entry_kind(Folders& folders, const std::wstring& path);
bool path_exists(Folders& folders, const std::wstring& path);
// Whether entry_kind says that path is a folder (and raises what it raises); a folder is opened and
// kept by the set as open_folder keeps it, for the steps inside it, so that it is opened once.
bool keep_if_folder(Folders& folders, const std::wstring& path);
// The attributes of the entry `name` of folder, or nothing when there is none; links refused as
// above (a failure names path_for_errors), and what else the preset refuses.
std::optional<DWORD> plain_entry_attributes(const Folder& folder, const std::wstring& name,
                                            const std::wstring& path_for_errors,
                                            const OpenPreset& preset = open_for::looking);

// Refuses a relative path ("Требуется абсолютный путь.") and any existing component that is a
// symbolic link or junction.
void require_plain_path(Folders& folders, const std::wstring& path);

// A path a user or a record gives, made absolute against the current folder (GetFullPathNameW; a
// plain path of MAX_PATH characters or more is joined by hand, as default Windows resolves none),
// in lexically normal form, and refused as require_plain_path refuses. A path Windows makes nothing
// of (blank), a device (CON, NUL) or a name with a character no file name can have is refused with
// "Путь не распознан: «<the path as given>»". Through the calls of `context`.
std::wstring canonical_absolute_path(const std::wstring& path, const OperationContext& context = quiet_context());
// The same through the folders of a set, which keeps the folders on the way for the steps after it.
std::wstring canonical_absolute_path(Folders& folders, const std::wstring& path);

// Deletes a file, read-only or not; nothing when there is none. Filesystem error "delete" when it
// cannot be deleted, after waiting while another program holds it (`wait` then tells whether the
// deletion gave up waiting).
void delete_file(Folders& folders, const std::wstring& path, HeldFileWait& wait);
// Deletes a folder when it is empty; whether it did (false also when it is missing or not empty).
// The folder set's own handles of it are closed first. Filesystem error "delete" for another failure.
bool delete_folder_if_empty(Folders& folders, const std::wstring& path);
// The folders that creating `folder` with its missing parents would make, outermost first.
std::vector<std::wstring> missing_folders(Folders& folders, const std::wstring& folder);

}  // namespace kelvane
