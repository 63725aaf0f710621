#include "support/handle_paths.h"

#include "foundation/paths.h"

namespace kelvane::tests {

namespace {

bool is_inside(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty() || path.size() <= folder.size() + 1 || path[folder.size()] != L'\\') return false;
    return CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

void HandlePaths::remember(HANDLE handle, const std::wstring& path)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    paths_[handle] = path;
}

void HandlePaths::forget(HANDLE handle)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    paths_.erase(handle);
}

void HandlePaths::clear()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    paths_.clear();
}

std::wstring HandlePaths::of(HANDLE handle, const FileSystemCalls& calls) const
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = paths_.find(handle);
        if (found != paths_.end()) return found->second;
    }
    wchar_t buffer[32768];
    const DWORD length = calls.get_final_path(handle, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length == 0 || length >= 32768 ? std::wstring() : std::wstring(buffer, length);
}

std::wstring HandlePaths::of_name(HANDLE root, const wchar_t* name, std::size_t bytes,
                                  const FileSystemCalls& calls) const
{
    std::wstring text(name, bytes / sizeof(wchar_t));
    if (root != nullptr) return append_path(of(root, calls), text);
    if (text.rfind(L"\\??\\", 0) == 0) text.replace(0, 4, L"\\\\?\\");
    return text;
}

bool HandlePaths::any_inside(const std::wstring& folder) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [handle, path] : paths_)
        if (is_inside(path, folder)) return true;
    return false;
}

}  // namespace kelvane::tests
