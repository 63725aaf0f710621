// Paths as text: the one parser of their roots and components. Nothing here touches the disk
// (the full form of a path a user gives, and the refusal of links, are in files/).
#pragma once
#include <string>
#include <vector>

namespace kelvane {

// The text with every '/' made a '\'.
std::wstring with_backslashes(std::wstring text);

// Absolute path: "C:\..." or any path starting with a root name other than a drive ("\\server",
// "\\?", "\\.", "\??" followed by a separator).
bool is_absolute_path(const std::wstring& path);
// "\\?\..." (either separator).
bool is_long_form(const std::wstring& path);
// "C:" followed by nothing or by a name ("C:folder"): relative to the current folder of a drive.
bool is_drive_relative(const std::wstring& path);
// "\folder": relative to the root of the current drive.
bool is_root_relative(const std::wstring& path);
// "C:" alone or followed by a separator: a path on a drive letter.
bool is_drive_path(const std::wstring& path);
// "\\server\..." or "\\?\..." and the like: a path that starts with two separators.
bool is_unc_path(const std::wstring& path);

// A full path in normal form: "." and ".." resolved, runs of separators made one, '\' throughout.
std::wstring lexically_normal_path(const std::wstring& full);

// \\?\ (local) or \\?\UNC\ (network) form; relative paths come back unchanged.
std::wstring long_path(const std::wstring& path);
// The form a person reads: a long form without its prefix ("C:\...", "\\server\share\...").
std::wstring display_path(const std::wstring& path);

// A Windows call failed on a path (or two): "Ошибка файловой системы Windows (<code>) <path1> <path2>",
// each path in the form a person reads (display_path).
[[noreturn]] void throw_filesystem_error(const char* operation, const std::wstring& path, unsigned long code);
[[noreturn]] void throw_filesystem_error(const char* operation, const std::wstring& path1, const std::wstring& path2,
                                         unsigned long code);

// An absolute path split into its volume's root and the components below it.
struct SplitPath {
    std::wstring volume;          // long form, ending in a separator: "\\?\C:\", "\\?\UNC\server\share\"
    std::wstring volume_display;  // "C:\", "\\server\share\", or the long form
    std::vector<std::wstring> components;
};
// "Требуется абсолютный путь." for a relative path or one without a volume.
SplitPath split_path(const std::wstring& path);

// The standard path-append rule: one backslash between the parts unless the first already ends
// in a separator (or is empty).
std::wstring append_path(const std::wstring& base, const std::wstring& part);
// The folder path without its last component ("C:\a\b" -> "C:\a"; a trailing separator is
// dropped first).
std::wstring parent_path(const std::wstring& path);
// The last component ("C:\a\b\" -> "b").
std::wstring last_component(const std::wstring& path);

// One command-line argument that CommandLineToArgvW gives back unchanged: the path in double quotes,
// every run of backslashes before a quote doubled, every quote inside preceded by a backslash.
std::wstring quote_argument(const std::wstring& text);

}  // namespace kelvane
