#include "foundation/trees.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/reading.h"
#include "foundation/system_calls.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// One folder level; a folder that is already there is accepted.
void create_copy_folder(const std::wstring& folder)
{
    if (file_system_calls().create_directory(folder.c_str(), nullptr)) return;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && entry_kind(folder, "create_directory") == EntryKind::directory) return;
    throw_filesystem_error("create_directory", folder, error);
}

// The fresh top folder of a copy; an existing one is refused.
void create_fresh_folder(const std::wstring& folder)
{
    if (file_system_calls().create_directory(folder.c_str(), nullptr)) return;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) throw_operation_error(messages::copy_folder_exists);
    throw_filesystem_error("create_directory", folder, error);
}

// Copies one file, checks the copy against the digest of the source and clears its read-only bit,
// so that translated files can later be written into the copy.
void copy_verified_file(const std::wstring& source, const std::wstring& target, const std::string& digest)
{
    if (!file_system_calls().copy_file_fail_if_exists(source.c_str(), target.c_str()))
        throw_filesystem_error("copy_file", source, target, GetLastError());
    if (sha256_file(target) != digest) throw_operation_error(messages::file_changed_while_copying + source);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         !file_system_calls().set_file_attributes(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)))
        throw_operation_error(messages::copy_not_writable + target);
}

// One entry of a folder listing; `enter` for a folder that is no reparse point.
struct ListedEntry {
    std::wstring path;
    bool enter = false;
};

// The entries of one folder (long form) in the order the file system lists them, without "." and
// "..". A failure raises the filesystem error of `operation` with the root of the walk.
std::vector<ListedEntry> list_folder(const std::wstring& folder, const std::wstring& root, const char* operation)
{
    std::vector<ListedEntry> entries;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(append_path(folder, L"*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return entries;
        throw_filesystem_error(operation, root, error);
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = data.dwFileAttributes;
        entries.push_back({append_path(folder, name), (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0});
    } while (FindNextFileW(find, &data));
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) throw_filesystem_error(operation, root, error);
    return entries;
}

template <typename Visit>
void walk_below(const std::vector<ListedEntry>& entries, const std::wstring& root, const Visit& visit)
{
    for (const ListedEntry& entry : entries) {
        visit(entry.path);
        if (entry.enter)
            walk_below(list_folder(entry.path, root, "recursive_directory_iterator::operator++"), root, visit);
    }
}

// Visits every entry below root (long form), a folder's own entry before its contents. The
// attributes of the listing tell which entries are folders to enter, so no entry is queried
// twice; a folder that is a reparse point is not entered (visit refuses it). Unlike the
// standard library's walk, whose folder listing fell back to the current folder for folders
// longer than MAX_PATH, this lists every folder by its \\?\ path.
template <typename Visit>
void walk_tree(const std::wstring& root, const Visit& visit)
{
    walk_below(list_folder(root, root, "recursive_directory_iterator::recursive_directory_iterator"), root, visit);
}

std::wstring relative_to(const std::wstring& root, const std::wstring& entry)
{
    std::size_t start = root.size();
    while (start < entry.size() && (entry[start] == L'\\' || entry[start] == L'/')) ++start;
    return entry.substr(start);
}

// Walks source (refusing links), copies every entry into destination when one is given, and
// returns the tree digest of source.
std::string walk_and_digest(const std::wstring& source, const std::wstring& destination)
{
    const std::wstring source_root = long_path(source);
    const std::wstring destination_root = destination.empty() ? std::wstring() : long_path(destination);
    require_plain_path(source_root);
    if (entry_kind(source_root) != EntryKind::directory)
        throw_operation_error(messages::package_folder_missing + source_root);
    if (!destination_root.empty()) {
        require_plain_path(destination_root);
        create_directories(parent_path(destination_root));
        create_fresh_folder(destination_root);
    }

    std::vector<std::string> lines;
    walk_tree(source_root, [&](const std::wstring& entry) {
        // every entry is refused before it is used when it is a link or lies under one
        require_plain_path(entry);
        const std::wstring relative = relative_to(source_root, entry);
        std::wstring relative_slashes = relative;
        std::replace(relative_slashes.begin(), relative_slashes.end(), L'\\', L'/');
        const std::string relative_utf8 = wide_to_utf8(relative_slashes);
        std::wstring target;
        if (!destination_root.empty()) {
            target = append_path(destination_root, relative);
            require_plain_path(target);
        }
        const EntryKind kind = entry_kind(entry, "directory_entry::status");
        if (kind == EntryKind::directory) {
            lines.push_back("D " + relative_utf8);
            if (!target.empty()) create_copy_folder(target);
            return;
        }
        if (kind != EntryKind::regular_file) throw_operation_error(messages::unsupported_file_type + entry);
        const std::string digest = sha256_file(entry);
        lines.push_back("F " + digest + " " + relative_utf8);
        if (!target.empty()) copy_verified_file(entry, target, digest);
    });

    std::sort(lines.begin(), lines.end());
    Sha256Hasher hasher;
    for (const std::string& line : lines) hasher.add(line.c_str(), line.size() + 1);
    return hasher.finish();
}

}  // namespace

std::string tree_digest(const std::wstring& folder) { return walk_and_digest(folder, L""); }

std::string copy_tree_verified(const std::wstring& source, const std::wstring& destination)
{
    return walk_and_digest(source, destination);
}

void move_package_folder(const std::wstring& from, const std::wstring& to)
{
    require_plain_path(from);
    require_plain_path(to);
    create_directories(parent_path(to));
    if (!file_system_calls().move_file(long_path(from).c_str(), long_path(to).c_str(), MOVEFILE_WRITE_THROUGH))
        throw_operation_error(messages::package_move_failed + from + L" → " + to);
}

}  // namespace kelvane
