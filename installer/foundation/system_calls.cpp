/*
 * Supplies the table of Windows calls that change files, plus a copy function that never
 * overwrites. file_system_calls hands out one modifiable table for the whole process, while the
 * constant real_calls keeps the originals to restore or wrap.
 */
#include "foundation/system_calls.h"

namespace kelvane {

namespace {

using CopyFile2Function = HRESULT(WINAPI*)(PCWSTR, PCWSTR, COPYFILE2_EXTENDED_PARAMETERS*);

// Looked up at run time, so the program still starts where kernel32 does not export the function.
CopyFile2Function find_copy_file2()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<CopyFile2Function>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "CopyFile2")));
}

const FileSystemCalls real_calls{
    &CreateFileW,       &WriteFile,          &FlushFileBuffers, &MoveFileExW,
    &DeleteFileW,       &CreateDirectoryW,   &SetFileAttributesW, &copy_file_fail_if_exists,
};

}  // namespace

BOOL copy_file_fail_if_exists(LPCWSTR source, LPCWSTR destination)
{
    static const CopyFile2Function copy_file2 = find_copy_file2();
    if (copy_file2 != nullptr) {
        COPYFILE2_EXTENDED_PARAMETERS parameters{};
        parameters.dwSize = sizeof(parameters);
        parameters.dwCopyFlags = COPY_FILE_FAIL_IF_EXISTS;
        const HRESULT result = copy_file2(source, destination, &parameters);
        if (SUCCEEDED(result)) return TRUE;
        // CopyFile2 reports through its HRESULT, while callers of the table read GetLastError:
        // 0x80070050 becomes 80, ERROR_FILE_EXISTS, as CopyFileExW would leave it.
        SetLastError(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                : static_cast<DWORD>(result));
        return FALSE;
    }
    return CopyFileExW(source, destination, nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS);
}

FileSystemCalls& file_system_calls()
{
    static FileSystemCalls calls = real_calls;
    return calls;
}

const FileSystemCalls& real_file_system_calls() { return real_calls; }

}  // namespace kelvane
