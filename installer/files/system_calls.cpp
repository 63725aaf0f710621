/*
 * Holds the process-wide constant table of real Windows calls.
 */
#include "files/system_calls.h"

namespace kelvane {

namespace {

// Filled by position: flush_file_buffers and close_handle share a type, so swapping them would
// still compile.
const FileSystemCalls real_calls{
    &NtCreateFile, &WriteFile, &FlushFileBuffers, &NtSetInformationFile, &GetFileInformationByHandleEx,
    &GetFinalPathNameByHandleW, &NtQueryInformationFile, &CloseHandle, &ReadFile, &GetFullPathNameW,
    &GetSecurityInfo, &SetKernelObjectSecurity, &GetTokenInformation, &GetDiskFreeSpaceExW,
};

}  // namespace

const FileSystemCalls& real_file_system_calls() { return real_calls; }

}  // namespace kelvane
