// Path safety and long paths: canonical user paths, the \\?\ form for every file-system call,
// the component-by-component refusal of reparse points, folder creation and status queries.
#pragma once
#include <string>

namespace kelvane {

// Absolute path: "C:\..." or any path starting with a root name other than a drive ("\\server",
// "\\?", "\\.", "\??" followed by a separator).
bool is_absolute_path(const std::wstring& path);

// GetFullPathNameW against the current folder, lexical normalisation, require_plain_path.
std::wstring canonical_absolute_path(const std::wstring& path);

// Refuses a relative path ("Требуется абсолютный путь.") and any existing component that is a
// reparse point ("Путь содержит символическую ссылку или junction: " + that component).
void require_plain_path(const std::wstring& path);

// \\?\ (local) or \\?\UNC\ (network) form; relative paths come back unchanged.
std::wstring long_path(const std::wstring& path);

// Creates the folder and its missing parents; filesystem error "create_directories" on failure.
void create_directories(const std::wstring& folder);

// The standard path-append rule: one backslash between the parts unless the first already ends
// in a separator (or is empty).
std::wstring append_path(const std::wstring& base, const std::wstring& part);
// The folder path without its last component ("C:\a\b" -> "C:\a"; a trailing separator is
// dropped first).
std::wstring parent_path(const std::wstring& path);
// The last component ("C:\a\b\" -> "b").
std::wstring last_component(const std::wstring& path);

enum class EntryKind { missing, directory, regular_file, other };

// Status of path, following links. Windows errors of the not-found family count as missing;
// any other failure raises std::filesystem::filesystem_error(operation, path, code).
EntryKind entry_kind(const std::wstring& path, const char* operation = "status");
// Existence query as the standard library's exists(): same not-found rule, operation "exists".
bool path_exists(const std::wstring& path);

// True for the Windows errors that mean "the entry does not exist".
bool is_not_found_error(unsigned long code);

// Filesystem error with a Windows error code, as the standard library raises them.
[[noreturn]] void throw_filesystem_error(const char* operation, const std::wstring& path,
                                         unsigned long code);
[[noreturn]] void throw_filesystem_error(const char* operation, const std::wstring& path1,
                                         const std::wstring& path2, unsigned long code);

}  // namespace kelvane
