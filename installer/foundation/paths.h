// Paths as text: canonical user paths, the \\?\ form for every file-system call, joining and
// splitting. (Status queries, folder creation and the refusal of links are in folders.h.)
#pragma once
#include <string>

namespace kelvane {

// Absolute path: "C:\..." or any path starting with a root name other than a drive ("\\server",
// "\\?", "\\.", "\??" followed by a separator).
bool is_absolute_path(const std::wstring& path);

// GetFullPathNameW against the current folder, lexical normalisation, require_plain_path.
std::wstring canonical_absolute_path(const std::wstring& path);

// \\?\ (local) or \\?\UNC\ (network) form; relative paths come back unchanged.
std::wstring long_path(const std::wstring& path);

// The standard path-append rule: one backslash between the parts unless the first already ends
// in a separator (or is empty).
std::wstring append_path(const std::wstring& base, const std::wstring& part);
// The folder path without its last component ("C:\a\b" -> "C:\a"; a trailing separator is
// dropped first).
std::wstring parent_path(const std::wstring& path);
// The last component ("C:\a\b\" -> "b").
std::wstring last_component(const std::wstring& path);

// Filesystem error with a Windows error code, as the standard library raises them.
[[noreturn]] void throw_filesystem_error(const char* operation, const std::wstring& path,
                                         unsigned long code);
[[noreturn]] void throw_filesystem_error(const char* operation, const std::wstring& path1,
                                         const std::wstring& path2, unsigned long code);

}  // namespace kelvane
