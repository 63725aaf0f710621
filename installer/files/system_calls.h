// The Windows calls through which the program opens, changes and inspects files. Production code
// calls them only through this table; tests replace single entries to make a chosen call fail, to
// end the process at a chosen change, or to show what Windows shows where Wine differs. Nothing a
// user can reach sets them.
#pragma once
#include <windows.h>
#include <aclapi.h>
#include <winternl.h>

#include "foundation/handles.h"

namespace kelvane {

struct FileSystemCalls {
    // Every open and every creation of a file or folder, by full NT path or relative to a folder.
    NTSTATUS(NTAPI* create_file)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                 ULONG, ULONG, ULONG, PVOID, ULONG);
    BOOL(WINAPI* write_file)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* flush_file_buffers)(HANDLE);
    // Renames (relative to a folder handle) and deletions by handle.
    NTSTATUS(NTAPI* set_information_file)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
    // What a handle shows of itself (attributes, link count, folder listing) and where it leads:
    // the two ways a link is seen.
    BOOL(WINAPI* get_file_information)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
    DWORD(WINAPI* get_final_path)(HANDLE, LPWSTR, DWORD, DWORD);
    // The name of a handle on its volume (FileNameInformation), where the final path is too long.
    NTSTATUS(NTAPI* query_information_file)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
    BOOL(WINAPI* close_handle)(HANDLE);
    // Reading an opened file (a range another program has locked gives ERROR_LOCK_VIOLATION).
    BOOL(WINAPI* read_file)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    // The one call that takes a path as text rather than a handle: the full form of a path a user
    // gives.
    DWORD(WINAPI* get_full_path_name)(LPCWSTR, DWORD, LPWSTR, LPWSTR*);
    // Who owns an opened file or folder and who may do what with it (GetSecurityInfo; the
    // descriptor comes in memory from LocalAlloc), and the owner and permissions given to one.
    DWORD(WINAPI* get_security_info)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
                                     PSECURITY_DESCRIPTOR*);
    BOOL(WINAPI* set_object_security)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
    // Who this process is: its account, and whether it runs elevated (which decides who must own
    // a backup before it is trusted).
    BOOL(WINAPI* get_token_information)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    // The bytes free for this account on the volume of a folder (GetDiskFreeSpaceExW), which an
    // installation needs for its backup and copies.
    BOOL(WINAPI* get_disk_free_space)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
};

// The table in force; starts with the real calls.
FileSystemCalls& file_system_calls();
// The real calls, for tests that wrap them.
const FileSystemCalls& real_file_system_calls();

// A handle of a file or folder, closed through the table.
struct FileHandleTraits {
    using Value = HANDLE;
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    static bool close(HANDLE handle) { return file_system_calls().close_handle(handle) != FALSE; }
};
using FileHandle = Owned<FileHandleTraits>;

}  // namespace kelvane
