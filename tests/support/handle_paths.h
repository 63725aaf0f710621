// The paths of the handles that a fake call table has seen opened, so that it can name what a call
// made through a handle touches.
#pragma once
#include <windows.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "files/system_calls.h"

namespace kelvane::tests {

// The program's worker threads open, read and close files too: every member takes the mutex.
class HandlePaths {
public:
    void remember(HANDLE handle, const std::wstring& path);
    void forget(HANDLE handle);
    void clear();
    // The long path of a handle: known from its opening or rename, or asked of `calls` for a handle
    // opened before the fake came in force (empty when even that fails).
    std::wstring of(HANDLE handle, const FileSystemCalls& calls) const;
    // A name given to NtCreateFile or to a rename as a long path: relative to a folder handle
    // (`root`), or an NT path ("\??\C:\...").
    std::wstring of_name(HANDLE root, const wchar_t* name, std::size_t bytes, const FileSystemCalls& calls) const;
    // Whether a handle is open to something inside `folder` (a long path), at any depth.
    bool any_inside(const std::wstring& folder) const;

private:
    mutable std::mutex mutex_;
    std::map<HANDLE, std::wstring> paths_;
};

}  // namespace kelvane::tests
