#include "foundation/trees.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "foundation/messages.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/reading.h"
#include "foundation/retry.h"
#include "foundation/system_calls.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

constexpr std::size_t copy_run = 64 * 1024;

// Attributes a copied file keeps: all that can be given at creation, but for read-only, so that
// translated files can later be written into the copy.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The next run of an open package file into buffer; 0 at its end. Waits while another program has
// the range locked.
DWORD read_run(HANDLE file, const std::wstring& path, std::vector<std::uint8_t>& buffer, HeldFileWait& wait)
{
    for (;;) {
        DWORD read = 0;
        if (file_system_calls().read_file(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return read;
        const DWORD error = GetLastError();
        if (!wait.again(error)) throw_operation_error(messages::package_file_read_error + path + held_file_advice(wait, error));
    }
}

std::string digest_of_open_file(HANDLE file, const std::wstring& path, std::vector<std::uint8_t>& buffer,
                                HeldFileWait& wait)
{
    Sha256Hasher hasher;
    for (;;) {
        const DWORD read = read_run(file, path, buffer, wait);
        if (read == 0) return hasher.finish();
        hasher.add(buffer.data(), read);
    }
}

// The digest of the file `name` in folder. With a copy folder, each run read and hashed is written
// into a new file of that name there; the copy is flushed, read back and compared.
std::string hash_file(const OpenFolder& folder, const std::wstring& name, const OpenFolder* copy_folder)
{
    const std::wstring path = append_path(folder.path, name);
    DWORD error = ERROR_SUCCESS;
    HeldFileWait wait;
    FileHandle source;
    do {
        source = open_in_folder(folder, name, GENERIC_READ | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                FILE_NON_DIRECTORY_FILE, 0, error);
    } while (!source && wait.again(error, folder, name));
    if (!source) throw_operation_error(messages::package_file_read_error + path + held_file_advice(wait, error));
    const FileFacts facts = file_facts(source.get(), path);
    require_no_link(source.get(), folder, name, facts.attributes, false);
    std::vector<std::uint8_t> buffer(copy_run);
    if (copy_folder == nullptr) return digest_of_open_file(source.get(), path, buffer, wait);

    const std::wstring target = append_path(copy_folder->path, name);
    FileHandle copy = open_in_folder(*copy_folder, name, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, 0, FILE_CREATE,
                                     FILE_NON_DIRECTORY_FILE, (facts.attributes & kept_attributes) | FILE_ATTRIBUTE_NORMAL,
                                     error);
    if (!copy) throw_filesystem_error("copy_file", path, target, error);
    const FileSystemCalls& calls = file_system_calls();
    Sha256Hasher hasher;
    for (;;) {
        const DWORD read = read_run(source.get(), path, buffer, wait);
        if (read == 0) break;
        hasher.add(buffer.data(), read);
        DWORD written = 0;
        if (!calls.write_file(copy.get(), buffer.data(), read, &written, nullptr) || written != read)
            throw_filesystem_error("copy_file", path, target, GetLastError());
    }
    if (!calls.flush_file_buffers(copy.get())) throw_filesystem_error("copy_file", path, target, GetLastError());
    const std::string digest = hasher.finish();
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(copy.get(), start, nullptr, FILE_BEGIN) ||
        digest_of_open_file(copy.get(), target, buffer, wait) != digest)
        throw_operation_error(messages::file_changed_while_copying + path);
    return digest;
}

// The lines of the tree digest of everything below folder ("D <path>", "F <digest> <path>"),
// copying each entry into copy_folder when one is given. A folder's own line and copy come before
// its contents; an entry that is a link is refused before it is used.
void walk(const OpenFolder& folder, const OpenFolder* copy_folder, const std::string& prefix,
          std::vector<std::string>& lines)
{
    for (const FolderEntry& entry : list_folder(folder, "recursive_directory_iterator")) {
        if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            throw_operation_error(messages::path_through_link + append_path(folder.display, entry.name));
        const std::string relative = prefix + wide_to_utf8(entry.name);
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            lines.push_back("D " + relative);
            std::optional<OpenFolder> child = open_child_folder(folder, entry.name);
            if (!child) throw_operation_error(messages::unsupported_file_type + append_path(folder.path, entry.name));
            std::optional<OpenFolder> child_copy;
            if (copy_folder != nullptr) {
                CreatedFolder created = create_child_folder(*copy_folder, entry.name, true);
                if (!created.folder)
                    throw_filesystem_error("create_directory", append_path(copy_folder->path, entry.name), created.error);
                child_copy = std::move(created.folder);
            }
            walk(*child, child_copy ? &*child_copy : nullptr, relative + "/", lines);
            continue;
        }
        if ((entry.attributes & FILE_ATTRIBUTE_DEVICE) != 0)
            throw_operation_error(messages::unsupported_file_type + append_path(folder.path, entry.name));
        lines.push_back("F " + hash_file(folder, entry.name, copy_folder) + " " + relative);
    }
}

// Walks source (refusing links), copies every entry into destination when one is given, and
// returns the tree digest of source.
std::string walk_and_digest(const std::wstring& source, const std::wstring& destination)
{
    const std::wstring source_root = long_path(source);
    const std::optional<OpenFolder> source_folder = open_folder(source_root);
    if (!source_folder) throw_operation_error(messages::package_folder_missing + source_root);
    std::optional<OpenFolder> copy_folder;
    if (!destination.empty()) {
        const std::wstring destination_root = long_path(destination);
        require_plain_path(destination_root);
        const OpenFolder parent = create_folders(parent_path(destination_root));
        CreatedFolder created = create_child_folder(parent, last_component(destination_root), false);
        if (created.error == ERROR_ALREADY_EXISTS) throw_operation_error(messages::copy_folder_exists);
        if (!created.folder) throw_filesystem_error("create_directory", destination_root, created.error);
        copy_folder = std::move(created.folder);
    }
    std::vector<std::string> lines;
    walk(*source_folder, copy_folder ? &*copy_folder : nullptr, "", lines);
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
    const std::wstring from_long = long_path(from);
    const std::wstring to_long = long_path(to);
    require_plain_path(from_long);
    require_plain_path(to_long);
    // Windows renames a folder only while nothing inside it is open, our own handles included.
    release_folders(from_long);
    const std::optional<OpenFolder> from_folder = open_folder(parent_path(from_long));
    const OpenFolder to_folder = create_folders(parent_path(to_long));
    HeldFileWait wait;
    const auto fail = [&](DWORD error) {
        throw_operation_error(messages::package_move_failed + from + L" → " + to + held_file_advice(wait, error));
    };
    if (!from_folder) fail(ERROR_PATH_NOT_FOUND);
    const std::wstring name = last_component(from_long);
    DWORD error = ERROR_SUCCESS;
    FileHandle moving;
    do {
        moving = open_in_folder(*from_folder, name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, FILE_DIRECTORY_FILE, 0, error);
    } while (!moving && wait.again(error));
    if (!moving) fail(error);
    require_no_link(moving.get(), *from_folder, name, file_facts(moving.get(), from_long).attributes, true);
    // Windows refuses the rename while a file inside the folder is open (access denied): wait for its holder.
    while ((error = rename_entry(moving.get(), to_folder, last_component(to_long), false)) != ERROR_SUCCESS &&
           wait.again(error, true)) {
    }
    if (error != ERROR_SUCCESS) fail(error);
}

}  // namespace kelvane
