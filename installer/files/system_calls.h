// The Windows calls through which the program opens, changes and inspects files. Production code
// calls them only through a table an operation carries in its context (files/operation_context.h):
// the real calls, unless a test gives its operation a table of its own that makes a chosen call
// fail, ends the process at a chosen change, or shows what Windows shows where Wine differs. There
// is no table in force for the whole process, and nothing a user can reach chooses one.
#pragma once
#include <windows.h>
#include <aclapi.h>
#include <winternl.h>

#include <utility>

#include "files/operation_context.h"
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

// A handle of a file or folder, and the context of the operation that opened it (the context of the
// folder set it was opened through). Every later call on the handle (what it shows, a rename, a
// deletion, reads and writes) and its close go through the calls of that context: a handle of one
// operation is never used or closed through another operation's table, and a test's table sees the
// close of each handle it saw opened (the emulated Windows rules know which handles are open inside
// a folder). The context outlives its handles, as it outlives the folder sets that hold it.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(HANDLE handle, const OperationContext& context) : handle_(handle), context_(&context) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), context_(other.context_)
    {
    }
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
            context_ = other.context_;
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    const OperationContext& context() const { return *context_; }
    const FileSystemCalls& calls() const { return *context_->calls; }
    // Closes now; whether the close succeeded.
    bool reset()
    {
        bool closed = true;
        if (*this) closed = calls().close_handle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    const OperationContext* context_ = &quiet_context();
};

}  // namespace kelvane
