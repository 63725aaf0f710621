// Files and folders reached without following links. Every path the program reads or changes is
// opened from its volume's root one component at a time, each folder relative to its parent's
// handle; a component that is a symbolic link or junction is refused, both by the attribute of its
// handle (what Windows shows) and by the path the handle leads to (what Wine shows). Files are then
// opened, created, renamed and deleted relative to the handle of their folder, so a link planted
// after a check is never followed.
//
// While an operation holds its roots (HeldFolders), the folders at and below them stay open until
// it ends: they are checked once, and held without FILE_SHARE_DELETE, so that no other program can
// rename or replace them meanwhile. Outside an operation every call opens what it needs and closes it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/handles.h"

namespace kelvane {

class HeldFileWait;

// The folders of one operation (the Unity installation, the project) and everything below them
// stay open while this lives.
class HeldFolders {
public:
    explicit HeldFolders(const std::vector<std::wstring>& roots);
    ~HeldFolders();
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;
};

// Closes a written file's handle: on the pool while an operation holds its folders (the operation
// waits for it before a step that needs it closed, and at its end), at once otherwise.
void close_written_file(FileHandle file);

// Closes the held handles of folder and of every folder below it: Windows renames a folder only
// while nothing inside it is open.
void release_folders(const std::wstring& folder);

// A folder opened and checked; `handle` stays valid while the object lives.
struct OpenFolder {
    HANDLE handle = nullptr;
    std::wstring path;        // long form
    std::wstring display;     // the form messages show
    std::wstring final_path;  // where the handle leads, as the file system names it
    FileHandle owned;         // set when the folder is not held
};

// The folder, or nothing when it (or a folder above it) does not exist or is a file.
std::optional<OpenFolder> open_folder(const std::wstring& folder);
// The folder, created with its missing parents first; filesystem error "create_directories".
OpenFolder create_folders(const std::wstring& folder);
// A folder inside an open folder, or nothing when there is none of that name.
std::optional<OpenFolder> open_child_folder(const OpenFolder& parent, const std::wstring& name);
// A new folder inside an open folder; an existing one is opened when `existing_is_fine`, else
// refused with ERROR_ALREADY_EXISTS as the result's error.
struct CreatedFolder {
    std::optional<OpenFolder> folder;
    DWORD error = ERROR_SUCCESS;
};
CreatedFolder create_child_folder(const OpenFolder& parent, const std::wstring& name, bool existing_is_fine);

// Opens or creates `name` inside the folder with NtCreateFile (FILE_OPEN_REPARSE_POINT and
// synchronous I/O always added); `error` receives the Windows error of a failure.
FileHandle open_in_folder(const OpenFolder& folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                          ULONG disposition, ULONG options, ULONG attributes, DWORD& error);

// What an opened file shows of itself.
struct FileFacts {
    DWORD attributes = 0;
    std::uint64_t size = 0;
    DWORD links = 0;
};
FileFacts file_facts(HANDLE file, const std::wstring& path);

// Refuses an opened entry of folder that is a link: by its attributes and, when `check_final_path`
// (always for folders), by where its handle leads; returns that final path (empty when not checked).
std::wstring require_no_link(HANDLE entry, const OpenFolder& folder, const std::wstring& name, DWORD attributes,
                             bool check_final_path);

// The attributes of the entry `name` of folder, or nothing when there is none; refuses an entry that
// is a link as require_plain_path does (path names it in a filesystem error "status").
std::optional<DWORD> plain_entry_attributes(const OpenFolder& folder, const std::wstring& name, const std::wstring& path);

// One entry of a folder listing, "." and ".." left out.
struct FolderEntry {
    std::wstring name;
    DWORD attributes = 0;
};
// The entries in the order the file system lists them; filesystem error `operation` on failure.
std::vector<FolderEntry> list_folder(const OpenFolder& folder, const char* operation);

// Renames the opened file or folder to `name` in the folder `to` (replacing a file there when asked);
// the Windows error, or ERROR_SUCCESS.
DWORD rename_entry(HANDLE entry, const OpenFolder& to, const std::wstring& name, bool replace);
// Deletes the opened file (opened with DELETE access); the Windows error, or ERROR_SUCCESS.
DWORD delete_entry(HANDLE entry);
// Gives the opened file (opened with FILE_WRITE_ATTRIBUTES) these attributes, its times unchanged;
// the Windows error, or ERROR_SUCCESS.
DWORD set_entry_attributes(HANDLE entry, DWORD attributes);

// Refuses a relative path ("Требуется абсолютный путь.") and any existing component that is a
// symbolic link or junction ("Путь содержит символическую ссылку или junction: " + that component).
void require_plain_path(const std::wstring& path);

// Creates the folder and its missing parents; filesystem error "create_directories" on failure.
void create_directories(const std::wstring& folder);

enum class EntryKind { missing, directory, regular_file, other };

// What is at path; a path through a link is refused as by require_plain_path. Only "file not
// found" and "path not found" (a component missing or a file) count as missing; any other failure
// raises std::filesystem::filesystem_error(operation, path, code).
EntryKind entry_kind(const std::wstring& path, const char* operation = "status");
// Existence query: the same rules, operation "exists".
bool path_exists(const std::wstring& path);

// Deletes a file, read-only or not; nothing when there is none. Filesystem error "remove" when it
// cannot be deleted, after waiting while another program holds it (with `wait`, which then tells
// whether the deletion gave up waiting).
void delete_file(const std::wstring& path);
void delete_file(const std::wstring& path, HeldFileWait& wait);

// Asks Windows to refuse, for this process, junctions and links that a user without administrator
// rights made (the redirection guard of Windows 11); goes on without it where Windows lacks it.
void enforce_redirection_trust();

}  // namespace kelvane
