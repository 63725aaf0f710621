// The one way the program opens a file or folder: by its name inside a folder it opened and checked
// before, with NtCreateFile relative to that folder's handle (a link planted after a check is never
// followed), trying again while another program holds the entry, and checking the opened handle:
// an entry that is a symbolic link or junction is refused, by the attribute of its handle (what
// Windows shows) and by the path the handle leads to (what Wine shows); a file that must have one
// name only is refused when it has more hard links.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "files/retry.h"
#include "files/system_calls.h"

namespace kelvane {

// A folder opened and checked. A folder set holds thousands: each keeps its path in one form, and
// the others only where they are not what that form gives.
struct Folder {
    Folder(FileHandle handle, std::wstring path, std::wstring display, std::wstring final_path);
    FileHandle handle;
    std::wstring path;                // long form
    std::wstring display() const;     // the form messages show
    std::wstring final_path() const;  // where the handle leads, as the file system names it

private:
    std::wstring other_display_;  // empty when it is display_path(path)
    std::wstring other_final_;    // empty when it is path
};
// Shared by the folder set that keeps it (files/folders.h) and whoever works inside it.
using OpenFolder = std::shared_ptr<const Folder>;

// What an opened file or folder shows of itself.
struct FileFacts {
    DWORD attributes = 0;
    std::uint64_t size = 0;
    DWORD links = 0;
    bool is_directory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool is_device() const { return (attributes & FILE_ATTRIBUTE_DEVICE) != 0; }
};

// How the opened handle is checked for links.
enum class LinkCheck {
    none,                  // the open's error is all that counts (a probe)
    attribute,             // refused when the handle shows a reparse point
    destination,           // also refused when the handle leads somewhere else
    destination_of_folder  // `destination` when the entry is a folder, `attribute` otherwise
};

// What an open asks for (NtCreateFile's access, sharing, disposition, options and the attributes of
// a new file) and how its handle is checked.
struct OpenPreset {
    ACCESS_MASK access = 0;
    ULONG share = 0;
    ULONG disposition = FILE_OPEN;
    ULONG options = 0;
    ULONG attributes = 0;
    LinkCheck links = LinkCheck::none;
    bool single_link = false;  // refuse a file with more than one hard link
    PSECURITY_DESCRIPTOR security = nullptr;  // the owner and permissions of a new entry (null: inherited)
};

inline constexpr ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Folders of an operation: others may read and write in them, but not rename or delete them.
inline constexpr ULONG share_held = FILE_SHARE_READ | FILE_SHARE_WRITE;
inline constexpr ACCESS_MASK folder_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

namespace open_for {
// Reading whatever is there: a file's bytes, or what kind of entry it is.
inline constexpr OpenPreset reading{GENERIC_READ | SYNCHRONIZE, share_all, FILE_OPEN, 0, 0, LinkCheck::destination_of_folder};
// Reading a file that is saved as an original or replaced: it must have one name only.
inline constexpr OpenPreset reading_single_link{GENERIC_READ | SYNCHRONIZE, share_all, FILE_OPEN, 0, 0,
                                                LinkCheck::destination_of_folder, true};
// Reading a file of a package tree, which is copied into a backup and a package copy: one name only.
inline constexpr OpenPreset reading_file{GENERIC_READ | SYNCHRONIZE, share_all, FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0,
                                         LinkCheck::attribute, true};
// Looking at an entry's attributes: never refused for the sharing of other handles.
inline constexpr OpenPreset looking{FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, FILE_OPEN, 0, 0,
                                    LinkCheck::destination_of_folder};
// Looking at a file that is about to be replaced: it must have one name only, since its other
// names would keep the old content.
inline constexpr OpenPreset looking_single_link{FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, FILE_OPEN, 0, 0,
                                                LinkCheck::destination_of_folder, true};
// Deleting a file: one name only, since its read-only bit may come off through this handle, and
// that bit belongs to every name of the file.
inline constexpr OpenPreset deleting{DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, share_all,
                                     FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0, LinkCheck::destination, true};
// Deleting a folder (Windows deletes only an empty one).
inline constexpr OpenPreset deleting_folder{DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, FILE_OPEN,
                                            FILE_DIRECTORY_FILE, 0, LinkCheck::destination};
// Deleting what an interrupted write left behind, without waiting or checking more.
inline constexpr OpenPreset removing_leftover{DELETE | SYNCHRONIZE, share_all, FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0,
                                              LinkCheck::none};
// Changing the attributes of a file that is about to be replaced: the very file that was checked
// (no link, one name only), since the attributes belong to every name of a file.
inline constexpr OpenPreset changing_attributes{FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, share_all,
                                                FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0, LinkCheck::destination, true};
// Reading who owns an entry and who may change it.
inline constexpr OpenPreset reading_security{READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, FILE_OPEN,
                                             0, 0, LinkCheck::destination_of_folder};
// Giving a folder another owner and other permissions.
inline constexpr OpenPreset securing_folder{READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                            share_all, FILE_OPEN, FILE_DIRECTORY_FILE, 0, LinkCheck::destination};
// Moving a whole folder by its own handle; nobody may delete or rename it meanwhile.
inline constexpr OpenPreset moving_folder{DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_held, FILE_OPEN,
                                          FILE_DIRECTORY_FILE, 0, LinkCheck::destination};
// A new temporary file that is written, flushed and renamed over its target: nobody else may write
// it; reading it, and replacing it once it is in place, others may while its handle waits to close.
inline constexpr OpenPreset writing_new{GENERIC_WRITE | DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        FILE_CREATE, FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL, LinkCheck::none};
// A new file that a copy writes and then reads back.
inline constexpr OpenPreset copying_new{GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        FILE_CREATE, FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL, LinkCheck::none};
// Adding at the end of a file, made when missing: others may read it and add to it at the same time.
inline constexpr OpenPreset appending{FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE,
                                      FILE_ATTRIBUTE_NORMAL, LinkCheck::destination, true};
// Listing a folder already open, by a handle of its own (opened relative to the folder's handle
// with an empty name: the same folder, no path walked again).
inline constexpr OpenPreset listing{FILE_LIST_DIRECTORY | SYNCHRONIZE, share_all, FILE_OPEN, FILE_DIRECTORY_FILE, 0,
                                    LinkCheck::none};
// Whether another program holds a file: opened for reading and writing, changed in no way.
inline constexpr OpenPreset probing{GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, share_all, FILE_OPEN,
                                    FILE_NON_DIRECTORY_FILE, 0, LinkCheck::none};
}  // namespace open_for

// A preset that creates its file with these attributes.
OpenPreset with_attributes(OpenPreset preset, DWORD attributes);

// An opened and checked entry.
struct Opened {
    FileHandle handle;
    FileFacts facts;
    std::wstring final_path;  // where the handle leads, when the link check asked
};

// What a try_ call gives: its value, or the Windows error of its failure.
template <typename T>
struct Tried {
    T value{};
    unsigned long error = ERROR_SUCCESS;
    explicit operator bool() const { return error == ERROR_SUCCESS; }
};

// Opens `name` inside folder as the preset asks, trying again while `wait` allows, and checks the
// handle. The Windows error of an open that failed comes back; a link or an extra hard link is
// refused with its message ("Путь содержит символическую ссылку или junction: " + the entry;
// "Файл имеет несколько жёстких ссылок и не будет изменён: " + its path).
Tried<Opened> try_open_checked(const Folder& folder, const std::wstring& name, const OpenPreset& preset,
                               HeldFileWait& wait);
// The same; an open that failed raises failure_message + the entry's path + the advice of a wait
// that gave up (held_file_advice).
Opened open_checked(const Folder& folder, const std::wstring& name, const OpenPreset& preset, HeldFileWait& wait,
                    const wchar_t* failure_message);

// NtCreateFile through the calls of `context` by full NT path (`root` null) or relative to a folder
// handle, without retries or checks (FILE_OPEN_REPARSE_POINT and synchronous I/O always added): for
// opening a volume's root and the folders on the way, which the folder set checks itself. The handle
// keeps `context` for every later call on it.
Tried<FileHandle> try_open_raw(const OperationContext& context, HANDLE root, const std::wstring& name,
                               const OpenPreset& preset);

// What an opened handle shows of itself; filesystem error "status" naming path on failure.
FileFacts file_facts(const FileHandle& handle, const std::wstring& path);

// Which file or folder a handle reaches, whatever name led to it: its volume's serial number and
// its 128-bit file ID (FileIdInfo).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint8_t file[16] = {};
    bool operator==(const FileIdentity& other) const;
};
// Filesystem error "file id" naming path on failure.
FileIdentity identity_of(const FileHandle& handle, const std::wstring& path);
// Where a handle leads, as GetFinalPathNameByHandleW names it; empty when that name is longer than
// the call can give (Wine gives at most MAX_PATH characters).
std::wstring final_path_of(const FileHandle& handle, const std::wstring& path);
// Refuses the entry `name` of folder, opened as `handle`, when it is a link: by its attributes and,
// when check_destination, by where its handle leads; returns that final path (empty when not checked).
std::wstring require_no_link(const FileHandle& handle, const Folder& folder, const std::wstring& name, DWORD attributes,
                             bool check_destination);

// Whether access denied to `name` in folder may mean that another program holds it: the file exists
// and is not read-only (a read-only file is refused for good, a folder where a file is wanted too,
// and a missing one has no holder).
bool denial_may_be_held(const Folder& folder, const std::wstring& name);
// Whether a failure with `error` on the entry `name` of folder may mean that another program holds
// it: a sharing or lock violation always may; access denied when denial_may_be_held says so.
bool denial_is_held(unsigned long error, const Folder& folder, const std::wstring& name);

}  // namespace kelvane
