#include "foundation/paths.h"

#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/folders.h"
#include "foundation/system_calls.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Length of the root name: "C:" (2), "\\?" "\\." "\??" followed by a separator (3),
// "\\server" (up to the next separator); 0 when there is none.
size_t root_name_length(const std::wstring& p)
{
    if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == L':') return 2;
    if (p.size() >= 4 && is_separator(p[0]) &&
        ((is_separator(p[1]) && (p[2] == L'?' || p[2] == L'.')) || (p[1] == L'?' && p[2] == L'?')) &&
        is_separator(p[3]))
        return 3;
    if (p.size() >= 3 && is_separator(p[0]) && is_separator(p[1]) && !is_separator(p[2])) {
        size_t end = 2;
        while (end < p.size() && !is_separator(p[end])) ++end;
        return end;
    }
    return 0;
}

// The root name that parent_path keeps: in a long form, with the drive ("\\?\C:") or the server and
// share ("\\?\UNC\server\share") after the prefix.
size_t parent_root_length(const std::wstring& p)
{
    const size_t root_length = root_name_length(p);
    if (root_length != 3 || p[2] != L'?') return root_length;
    if (p.size() >= 6 && is_drive_letter(p[4]) && p[5] == L':') return 6;
    if (p.size() >= 8 && (p.compare(4, 4, L"UNC\\") == 0 || p.compare(4, 4, L"unc\\") == 0)) {
        size_t end = 8;
        for (int part = 0; part < 2; ++part) {
            while (end < p.size() && !is_separator(p[end])) ++end;
            if (part == 0 && end < p.size()) ++end;
        }
        return end;
    }
    return root_length;
}

// GetFullPathNameW (through the file-system call table), the buffer enlarged until the result fits.
std::wstring get_full_path(const std::wstring& path)
{
    std::vector<wchar_t> buffer(260);
    for (;;) {
        const DWORD length = file_system_calls().get_full_path_name(path.c_str(), static_cast<DWORD>(buffer.size()),
                                                                    buffer.data(), nullptr);
        if (length == 0) throw_filesystem_error("absolute", path, GetLastError());
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length);
    }
}

// The full form of path. Default Windows resolves no plain path of MAX_PATH characters or more:
// such a path, when absolute, is already full (a \\?\ path always is), and a relative one is joined
// to the full form of what it is relative to (the current folder, the current folder of its drive,
// or the root of the current drive).
std::wstring full_path(const std::wstring& path)
{
    const bool long_form = path.size() >= 4 && path.compare(0, 4, L"\\\\?\\") == 0;
    if (path.size() < MAX_PATH && !long_form) return get_full_path(path);
    if (is_absolute_path(path)) return path;
    if (root_name_length(path) == 2) return append_path(get_full_path(path.substr(0, 2)), path.substr(2));
    if (!path.empty() && is_separator(path[0])) return append_path(get_full_path(L"\\"), path.substr(1));
    return append_path(get_full_path(L"."), path);
}

std::wstring normalise_lexically(const std::wstring& full)
{
    const size_t root_length = root_name_length(full);
    std::wstring root = full.substr(0, root_length);
    for (auto& c : root)
        if (c == L'/') c = L'\\';
    size_t position = root_length;
    bool has_root_directory = false;
    while (position < full.size() && is_separator(full[position])) {
        has_root_directory = true;
        ++position;
    }
    std::vector<std::wstring> parts;
    bool trailing_separator = false;
    while (position < full.size()) {
        size_t end = position;
        while (end < full.size() && !is_separator(full[end])) ++end;
        std::wstring part = full.substr(position, end - position);
        trailing_separator = end < full.size();
        while (end < full.size() && is_separator(full[end])) ++end;
        position = end;
        if (part == L".") continue;
        if (part == L"..") {
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (!has_root_directory)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::wstring result = root;
    if (has_root_directory) result += L'\\';
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += L'\\';
        result += parts[i];
    }
    if (trailing_separator && !parts.empty()) result += L'\\';
    return result;
}

}  // namespace

void throw_filesystem_error(const char* operation, const std::wstring& path, unsigned long code)
{
    throw std::filesystem::filesystem_error(
        operation, std::filesystem::path(path),
        std::error_code(static_cast<int>(code), std::system_category()));
}

void throw_filesystem_error(const char* operation, const std::wstring& path1, const std::wstring& path2,
                            unsigned long code)
{
    throw std::filesystem::filesystem_error(
        operation, std::filesystem::path(path1), std::filesystem::path(path2),
        std::error_code(static_cast<int>(code), std::system_category()));
}

bool is_absolute_path(const std::wstring& path)
{
    const size_t root_length = root_name_length(path);
    if (root_length == 0) return false;
    if (root_length == 2 && path[1] == L':')
        return path.size() > 2 && is_separator(path[2]);
    return true;
}

std::wstring canonical_absolute_path(const std::wstring& path)
{
    std::wstring normalised = normalise_lexically(full_path(path));
    require_plain_path(normalised);
    return normalised;
}

std::wstring long_path(const std::wstring& path)
{
    std::wstring copy = path;
    for (auto& c : copy)
        if (c == L'/') c = L'\\';
    if (copy.size() >= 4 && copy.compare(0, 4, L"\\\\?\\") == 0) return copy;
    if (copy.size() >= 2 && copy.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + copy.substr(2);
    if (is_absolute_path(path)) return L"\\\\?\\" + copy;
    return path;
}

std::wstring append_path(const std::wstring& base, const std::wstring& part)
{
    if (base.empty()) return part;
    if (is_separator(base.back())) return base + part;
    return base + L'\\' + part;
}

std::wstring parent_path(const std::wstring& path)
{
    std::wstring trimmed = path;
    const size_t root_length = parent_root_length(trimmed);
    while (trimmed.size() > root_length + 1 && is_separator(trimmed.back())) trimmed.pop_back();
    size_t end = trimmed.size();
    while (end > root_length && !is_separator(trimmed[end - 1])) --end;
    if (end <= root_length) return trimmed.substr(0, root_length);
    // keep the root separator ("C:\x" -> "C:\"), drop any other trailing separators
    size_t keep = end;
    while (keep > root_length + 1 && is_separator(trimmed[keep - 1])) --keep;
    return trimmed.substr(0, keep);
}

std::wstring last_component(const std::wstring& path)
{
    std::wstring trimmed = path;
    while (!trimmed.empty() && is_separator(trimmed.back())) trimmed.pop_back();
    size_t start = trimmed.size();
    while (start > 0 && !is_separator(trimmed[start - 1])) --start;
    return trimmed.substr(start);
}

}  // namespace kelvane
