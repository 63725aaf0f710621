// The Windows calls through which the program changes the file system. Production code calls
// them only through this table; tests replace single entries to make a chosen call fail or to
// end the process at a chosen change. Nothing a user can reach sets them.
#pragma once
#include <windows.h>

namespace kelvane {

struct FileSystemCalls {
    HANDLE(WINAPI* create_file)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI* write_file)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* flush_file_buffers)(HANDLE);
    BOOL(WINAPI* move_file)(LPCWSTR, LPCWSTR, DWORD);
    BOOL(WINAPI* delete_file)(LPCWSTR);
    BOOL(WINAPI* create_directory)(LPCWSTR, LPSECURITY_ATTRIBUTES);
    BOOL(WINAPI* set_file_attributes)(LPCWSTR, DWORD);
    // Copies content and attributes; fails when the destination exists.
    BOOL (*copy_file_fail_if_exists)(LPCWSTR, LPCWSTR);
};

// The table in force; starts with the real calls.
FileSystemCalls& file_system_calls();
// The real calls, for tests that wrap them.
const FileSystemCalls& real_file_system_calls();

// CopyFile2 where Windows has it, CopyFileExW with the same meaning where it does not (Wine).
BOOL copy_file_fail_if_exists(LPCWSTR source, LPCWSTR destination);

}  // namespace kelvane
