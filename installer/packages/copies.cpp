#include "packages/copies.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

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
    if (error == ERROR_ALREADY_EXISTS) throw_operation_error(L"Папка временной копии уже существует.");
    throw_filesystem_error("create_directory", folder, error);
}

// Copies one file, checks the copy against the digest of the source and clears its read-only bit,
// so that translated files can later be written into the copy.
void copy_verified_file(const std::wstring& source, const std::wstring& target, const std::string& digest)
{
    if (!file_system_calls().copy_file_fail_if_exists(source.c_str(), target.c_str()))
        throw_filesystem_error("copy_file", source, target, GetLastError());
    if (sha256_file(target) != digest) throw_operation_error(L"Файл изменился при копировании: " + source);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         !file_system_calls().set_file_attributes(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)))
        throw_operation_error(L"Не удалось подготовить копию для записи: " + target);
}

std::wstring relative_to(const std::wstring& root, const std::wstring& entry)
{
    std::size_t start = root.size();
    while (start < entry.size() && (entry[start] == L'\\' || entry[start] == L'/')) ++start;
    return entry.substr(start);
}

}  // namespace

std::string make_embedded_copy(const std::wstring& source, const std::wstring& destination)
{
    const std::wstring source_root = long_path(source);
    const std::wstring destination_root = destination.empty() ? std::wstring() : long_path(destination);
    require_plain_path(source_root);
    if (entry_kind(source_root) != EntryKind::directory)
        throw_operation_error(L"Папка пакета отсутствует: " + source_root);
    if (!destination_root.empty()) {
        require_plain_path(destination_root);
        create_directories(parent_path(destination_root));
        create_fresh_folder(destination_root);
    }

    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    std::error_code error;
    fs::recursive_directory_iterator walk(fs::path(source_root), fs::directory_options::none, error);
    if (error) throw fs::filesystem_error("recursive_directory_iterator::recursive_directory_iterator",
                                          fs::path(source_root), error);
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) break;
        // The walk itself would enter a directory link: every entry is refused before it is used.
        const std::wstring entry = walk->path().wstring();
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
            continue;
        }
        if (kind != EntryKind::regular_file) throw_operation_error(L"Неподдерживаемый тип файла: " + entry);
        const std::string digest = sha256_file(entry);
        lines.push_back("F " + digest + " " + relative_utf8);
        if (!target.empty()) copy_verified_file(entry, target, digest);
    }
    if (error) throw fs::filesystem_error("recursive_directory_iterator::operator++", fs::path(source_root), error);

    std::sort(lines.begin(), lines.end());
    Sha256Hasher hasher;
    for (const std::string& line : lines) hasher.add(line.c_str(), line.size() + 1);
    return hasher.finish();
}

void move_package_folder(const std::wstring& from, const std::wstring& to)
{
    require_plain_path(from);
    require_plain_path(to);
    create_directories(parent_path(to));
    if (!file_system_calls().move_file(long_path(from).c_str(), long_path(to).c_str(), MOVEFILE_WRITE_THROUGH))
        throw_operation_error(L"Не удалось переместить папку пакета: " + from + L" → " + to);
}

}  // namespace kelvane
