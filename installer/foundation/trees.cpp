#include "foundation/trees.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <optional>
#include <vector>

#include "foundation/messages.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/reading.h"
#include "foundation/retry.h"
#include "foundation/system_calls.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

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
    FileHandle copy = open_in_folder(*copy_folder, name, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE,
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
    close_written_file(std::move(copy));
    return digest;
}

// Everything below a folder, in the order a walk meets it: a folder's own entry before what it
// holds. The walk stops at the first entry it cannot go on with (a link, a device, a folder that
// cannot be opened or listed), which it keeps as the last entry; what comes before it is still
// hashed (and copied) first, as one pass over the tree would have done.
struct TreeEntry {
    std::size_t parent = 0;   // index into Tree::folders
    std::size_t folder = 0;   // for a folder entry: its own index into Tree::folders
    bool is_folder = false;
    std::wstring name;
    std::string relative;     // slashes, UTF-8
    std::exception_ptr stop;  // set for the entry the walk stopped at
};

struct Tree {
    std::deque<OpenFolder> folders;  // [0] is the root; stable while the entries refer to them
    std::vector<TreeEntry> entries;
};

// Walks folder `index` of the tree; false when the walk stopped.
bool collect(Tree& tree, std::size_t index, const std::string& prefix)
{
    try {
        for (const FolderEntry& entry : list_folder(tree.folders[index], "recursive_directory_iterator")) {
            const OpenFolder& folder = tree.folders[index];
            if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                throw_operation_error(messages::path_through_link + append_path(folder.display, entry.name));
            TreeEntry item{index, 0, false, entry.name, prefix + wide_to_utf8(entry.name), nullptr};
            if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                std::optional<OpenFolder> child = open_child_folder(folder, entry.name);
                if (!child) throw_operation_error(messages::unsupported_file_type + append_path(folder.path, entry.name));
                item.is_folder = true;
                item.folder = tree.folders.size();
                tree.folders.push_back(std::move(*child));
                const std::string below = item.relative + "/";
                tree.entries.push_back(std::move(item));
                if (!collect(tree, tree.entries.back().folder, below)) return false;
                continue;
            }
            if ((entry.attributes & FILE_ATTRIBUTE_DEVICE) != 0)
                throw_operation_error(messages::unsupported_file_type + append_path(folder.path, entry.name));
            tree.entries.push_back(std::move(item));
        }
        return true;
    } catch (...) {
        tree.entries.push_back(TreeEntry{index, 0, false, {}, {}, std::current_exception()});
        return false;
    }
}

Tree tree_below(OpenFolder root)
{
    Tree tree;
    tree.folders.push_back(std::move(root));
    collect(tree, 0, "");
    return tree;
}

std::string digest_of_lines(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    Sha256Hasher hasher;
    for (const std::string& line : lines) hasher.add(line.c_str(), line.size() + 1);
    return hasher.finish();
}

OpenFolder existing_package_folder(const std::wstring& source_root)
{
    std::optional<OpenFolder> folder = open_folder(source_root);
    if (!folder) throw_operation_error(messages::package_folder_missing + source_root);
    return std::move(*folder);
}

}  // namespace

std::string tree_digest(const std::wstring& folder)
{
    const Tree tree = tree_below(existing_package_folder(long_path(folder)));
    // the files are read and hashed on the pool; their failures are judged where a walk meets them
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < tree.entries.size(); ++i)
        if (!tree.entries[i].is_folder && !tree.entries[i].stop) files.push_back(i);
    std::vector<Outcome<std::string>> digests = outcomes_of<std::string>(files.size(), [&](std::size_t i) {
        const TreeEntry& entry = tree.entries[files[i]];
        return hash_file(tree.folders[entry.parent], entry.name, nullptr);
    });
    std::vector<std::string> lines;
    std::size_t next_file = 0;
    for (const TreeEntry& entry : tree.entries) {
        if (entry.stop) std::rethrow_exception(entry.stop);
        if (entry.is_folder)
            lines.push_back("D " + entry.relative);
        else
            lines.push_back("F " + digests[next_file++].get() + " " + entry.relative);
    }
    return digest_of_lines(std::move(lines));
}

std::string copy_tree_verified(const std::wstring& source, const std::wstring& destination)
{
    OpenFolder source_folder = existing_package_folder(long_path(source));
    const std::wstring destination_root = long_path(destination);
    require_plain_path(destination_root);
    const OpenFolder parent = create_folders(parent_path(destination_root));
    CreatedFolder created = create_child_folder(parent, last_component(destination_root), false);
    if (created.error == ERROR_ALREADY_EXISTS) throw_operation_error(messages::copy_folder_exists);
    if (!created.folder) throw_filesystem_error("create_directory", destination_root, created.error);

    const Tree tree = tree_below(std::move(source_folder));
    // the copies of the tree's folders, by the index of the folder they copy
    std::vector<std::optional<OpenFolder>> copies(tree.folders.size());
    copies[0] = std::move(created.folder);
    std::vector<std::string> lines;
    for (const TreeEntry& entry : tree.entries) {
        if (entry.stop) std::rethrow_exception(entry.stop);
        const OpenFolder& copy_parent = *copies[entry.parent];
        if (!entry.is_folder) {
            lines.push_back("F " + hash_file(tree.folders[entry.parent], entry.name, &copy_parent) + " " + entry.relative);
            continue;
        }
        lines.push_back("D " + entry.relative);
        CreatedFolder copy = create_child_folder(copy_parent, entry.name, true);
        if (!copy.folder) throw_filesystem_error("create_directory", append_path(copy_parent.path, entry.name), copy.error);
        copies[entry.folder] = std::move(copy.folder);
    }
    return digest_of_lines(std::move(lines));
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
