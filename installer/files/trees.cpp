#include "files/trees.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <deque>
#include <vector>

#include "files/entries.h"
#include "files/reading.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace kelvane {

namespace {

// Attributes a copied file keeps: all that can be given at creation, but for read-only, so that
// translated files can later be written into the copy.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The digest of the file `name` in folder, read for the operation of `context` (its bytes counted
// there when `counting` says so).
std::string digest_of_entry(const OperationContext& context, const Folder& folder, const std::wstring& name,
                            TreeBytes counting)
{
    HeldFileWait wait(context);
    const Opened file = open_checked(folder, name, open_for::reading_file, wait, messages::package_file_read_error);
    return digest_of_open_file(file.handle, append_path(folder.path, name), wait, messages::package_file_read_error,
                               counting == TreeBytes::counted ? &context : nullptr);
}

// Attributes a file written in place of a copied one keeps, as a replaced file does (a copy is
// never read-only); without them it is a normal file.
constexpr DWORD replaced_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A copied file, written and read back, that is still to be flushed: its handle stays open until then.
struct CopiedFile {
    std::string digest;  // of the source
    FileHandle file;
};

// Copies the file `name` of folder into a new file of that name in `to`, each run read and hashed
// written on; the copy is read back and compared, and handed back open for its flush
// (flush_copied_file). With `instead`, the source is read and hashed all the same, and that content
// is written and compared.
CopiedFile copy_entry_verified(const OperationContext& context, const Folder& folder, const std::wstring& name,
                               const Folder& to, const ReplacedContent* instead)
{
    const std::wstring path = append_path(folder.path, name);
    HeldFileWait wait(context);
    const Opened source = open_checked(folder, name, open_for::reading_file, wait, messages::package_file_read_error);
    const std::wstring target = append_path(to.path, name);
    HeldFileWait no_retry = no_wait();
    const DWORD attributes = instead == nullptr ? (source.facts.attributes & kept_attributes) | FILE_ATTRIBUTE_NORMAL
                             : (source.facts.attributes & replaced_attributes) != 0
                                 ? source.facts.attributes & replaced_attributes
                                 : FILE_ATTRIBUTE_NORMAL;
    Tried<Opened> created = try_open_checked(to, name, with_attributes(open_for::copying_new, attributes), no_retry);
    if (!created) throw_filesystem_error("copy file", path, target, created.error);
    CopiedFile copied{{}, std::move(created.value.handle)};
    FileHandle& copy = copied.file;
    const FileSystemCalls& calls = copy.calls();
    const auto write = [&](const void* bytes, std::size_t size) {
        DWORD written = 0;
        if (!calls.write_file(copy.get(), bytes, static_cast<DWORD>(size), &written, nullptr) || written != size)
            throw_filesystem_error("copy file", path, target, GetLastError());
    };
    Sha256Hasher hasher;
    Bytes& buffer = thread_run_buffer();
    for (std::uint64_t offset = 0;;) {
        const std::size_t read =
            read_at(source.handle, offset, buffer.data(), buffer.size(), path, wait, messages::package_file_read_error);
        if (read == 0) break;
        offset += read;
        hasher.add(buffer.data(), read);
        if (instead == nullptr) write(buffer.data(), read);
        count_bytes(context, read);
    }
    if (instead != nullptr)
        for (std::size_t offset = 0; offset < instead->content.size(); offset += content_run_size)
            write(instead->content.data() + offset, std::min(content_run_size, instead->content.size() - offset));
    copied.digest = hasher.finish();
    if (digest_of_open_file(copy, target, wait, messages::package_file_read_error) !=
        (instead == nullptr ? copied.digest : instead->digest))
        throw_operation_error(messages::file_changed_while_copying + display_path(path));
    return copied;
}

// Flushes a copied file to disk and closes it (on the pool); `path` is its source's.
void flush_copied_file(FileHandle file, const std::wstring& path, const std::wstring& target)
{
    if (!file.calls().flush_file_buffers(file.get())) throw_filesystem_error("copy file", path, target, GetLastError());
    close_written_file(std::move(file));
}

// Everything below a folder, in the order a walk meets it: a folder's own entry before what it holds.
struct TreeEntry {
    std::uint32_t parent = 0;  // index into Tree::folders
    std::uint32_t folder = 0;  // for a folder entry: its own index into Tree::folders
    bool is_folder = false;
    std::uint32_t name_at = 0;  // its name: in Tree::names, from name_at on, name_size characters
    std::uint32_t name_size = 0;
    ListedFacts facts;  // for a file: what the listing showed of it
};

struct Tree {
    std::deque<OpenFolder> folders;  // [0] is the root
    // of each folder, its relative path and a slash (the root's is empty), UTF-8: the entries
    // inside share it instead of keeping a relative path each
    std::deque<std::string> prefixes;
    std::deque<TreeEntry> entries;  // never moved as it grows
    std::wstring names;             // the entries' names side by side, as the listings gave them
    std::uint64_t bytes = 0;  // of the files met so far
};

// The name of an entry of the tree.
std::wstring name_of(const Tree& tree, const TreeEntry& entry) { return tree.names.substr(entry.name_at, entry.name_size); }

// A relative path in two parts (slashes, UTF-8): the path its folder shares with the folder's other
// entries, and its own name.
struct RelativePath {
    std::string_view prefix;
    std::string name;

    std::string whole() const { return std::string(prefix) + name; }
};

// The relative path of an entry of the tree, in parts (the tree outlives it) or whole.
RelativePath relative_path_of(const Tree& tree, const TreeEntry& entry)
{
    return RelativePath{tree.prefixes[entry.parent],
                        wide_to_utf8(std::wstring_view(tree.names).substr(entry.name_at, entry.name_size))};
}
std::string relative_of(const Tree& tree, const TreeEntry& entry) { return relative_path_of(tree, entry).whole(); }

// Walks folder `index` of the tree, `depth` levels below its root, adding what it holds.
void collect(Folders& folders, Tree& tree, std::size_t index, std::size_t depth)
{
    const OpenFolder folder = tree.folders[index];
    if (depth > max_tree_depth) throw_operation_error(messages::tree_too_deep + display_path(folder->path));
    for (const FolderEntry& entry : list_folder(*folder)) {
        if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            throw_operation_error(messages::path_through_link + append_path(folder->display(), entry.name));
        TreeEntry item{static_cast<std::uint32_t>(index), 0, false, static_cast<std::uint32_t>(tree.names.size()),
                       static_cast<std::uint32_t>(entry.name.size()), {}};
        tree.names += entry.name;
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            OpenFolder child = open_child_folder(folders, *folder, entry.name);
            if (!child) throw_operation_error(messages::unsupported_file_type + display_path(append_path(folder->path, entry.name)));
            item.is_folder = true;
            item.folder = static_cast<std::uint32_t>(tree.folders.size());
            tree.folders.push_back(std::move(child));
            tree.prefixes.push_back(relative_of(tree, item) + "/");
            tree.entries.push_back(std::move(item));
            collect(folders, tree, tree.entries.back().folder, depth + 1);
            continue;
        }
        if ((entry.attributes & FILE_ATTRIBUTE_DEVICE) != 0)
            throw_operation_error(messages::unsupported_file_type + display_path(append_path(folder->path, entry.name)));
        if (entry.facts.size > max_tree_file_bytes)
            throw_operation_error(messages::tree_file_too_large + display_path(append_path(folder->path, entry.name)));
        tree.bytes += entry.facts.size;
        if (tree.bytes > max_tree_bytes)
            throw_operation_error(messages::tree_too_large + display_path(append_path(folder->path, entry.name)));
        item.facts = entry.facts;
        tree.entries.push_back(std::move(item));
    }
}

// The tree below a folder. The walk stops at the first entry it cannot go on with (a link, a
// device, a folder that cannot be opened or listed): then the outcome holds the entries met before
// it and that failure, which a caller raises after working through those entries, as one pass over
// the tree would have met it.
Outcome<Tree> tree_below(Folders& folders, const std::wstring& folder)
{
    Outcome<Tree> walk;
    walk.value.emplace();
    walk.value->folders.push_back(open_folder(folders, folder));
    if (!walk.value->folders.front()) throw_operation_error(messages::package_folder_missing + display_path(folder));
    walk.value->prefixes.emplace_back();
    try {
        collect(folders, *walk.value, 0, 0);
    } catch (...) {
        walk.failure = std::current_exception();
    }
    return walk;
}

// A file's digest as a walk keeps it for every file of a tree: its 32 bytes, from the 64 digits
// a reading gives.
Sha256Digest bytes_of(const std::string& digits)
{
    Sha256Digest bytes{};
    digest_of_text(digits, bytes);
    return bytes;
}

// How two relative paths compare, as the texts they join to would.
int compare_relative(const RelativePath& a, const RelativePath& b)
{
    std::string_view a_part = a.prefix, a_rest = a.name, b_part = b.prefix, b_rest = b.name;
    for (;;) {
        if (a_part.empty()) std::swap(a_part, a_rest);
        if (b_part.empty()) std::swap(b_part, b_rest);
        if (a_part.empty() || b_part.empty()) return a_part.empty() ? (b_part.empty() ? 0 : -1) : 1;
        const std::size_t length = std::min(a_part.size(), b_part.size());
        if (const int order = a_part.substr(0, length).compare(b_part.substr(0, length)); order != 0) return order;
        a_part.remove_prefix(length);
        b_part.remove_prefix(length);
    }
}

// One line of a tree digest: "D <relative>" for a folder (no digest), "F <digest> <relative>" for
// a file. The parts are where their owner keeps them: the lines are never made whole side by side,
// and a digest's 64 digits only as its line is hashed.
struct DigestLine {
    RelativePath relative;
    const Sha256Digest* digest = nullptr;  // null for a folder
};

// Whether line a sorts before line b as the text of the lines would sort (the digests' texts, of
// one length, sort as their bytes do).
bool line_before(const DigestLine& a, const DigestLine& b)
{
    if ((a.digest == nullptr) != (b.digest == nullptr)) return a.digest == nullptr;  // "D" before "F"
    if (a.digest != nullptr && *a.digest != *b.digest) return *a.digest < *b.digest;
    return compare_relative(a.relative, b.relative) < 0;
}

// The SHA-256 over the sorted lines, each with its terminating NUL.
std::string digest_of_lines(std::vector<DigestLine> lines)
{
    std::sort(lines.begin(), lines.end(), line_before);
    Sha256Hasher hasher;
    std::string text;
    for (const DigestLine& line : lines) {
        text.assign(line.digest == nullptr ? "D " : "F ");
        if (line.digest != nullptr) text.append(text_of_digest(*line.digest)).append(" ");
        text.append(line.relative.prefix).append(line.relative.name);
        hasher.add(text.c_str(), text.size() + 1);
    }
    return hasher.finish();
}

// One entry of an identity, its relative path in parts.
struct IdentityLine {
    RelativePath relative;
    bool is_folder = false;
    ListedFacts facts;
};

// The SHA-256 over the lines in their order: each relative path with its terminating NUL, then its
// kind and listed facts.
TreeIdentityDigest digest_of_identity_lines(const std::vector<IdentityLine>& lines)
{
    Sha256Hasher hasher;
    for (const IdentityLine& line : lines) {
        hasher.add(line.relative.prefix.data(), line.relative.prefix.size());
        hasher.add(line.relative.name.c_str(), line.relative.name.size() + 1);
        const std::uint64_t fields[] = {line.is_folder ? 1u : 0u, line.facts.file_id, line.facts.size,
                                        static_cast<std::uint64_t>(line.facts.last_write),
                                        static_cast<std::uint64_t>(line.facts.change_time)};
        hasher.add(fields, sizeof fields);
    }
    return hasher.finish();
}

// The identity lines of the first `count` entries of a walk (a folder's listed facts left out),
// sorted by relative path as the identity is.
std::vector<IdentityLine> identity_lines_of(const Tree& tree, std::size_t count)
{
    std::vector<IdentityLine> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TreeEntry& entry = tree.entries[i];
        lines.push_back(IdentityLine{relative_path_of(tree, entry), entry.is_folder, entry.is_folder ? ListedFacts{} : entry.facts});
    }
    std::sort(lines.begin(), lines.end(),
              [](const IdentityLine& a, const IdentityLine& b) { return compare_relative(a.relative, b.relative) < 0; });
    return lines;
}

// The identity of the first `count` entries of a walk.
TreeIdentity identity_of(const Tree& tree, std::size_t count)
{
    TreeIdentity identity;
    identity.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TreeEntry& entry = tree.entries[i];
        identity.push_back(
            TreeIdentityEntry{relative_of(tree, entry), entry.is_folder, entry.is_folder ? ListedFacts{} : entry.facts});
    }
    std::sort(identity.begin(), identity.end(),
              [](const TreeIdentityEntry& a, const TreeIdentityEntry& b) { return a.relative < b.relative; });
    return identity;
}

// The tree content of the first `count` entries of a walk, each file's digest taken in the walk's
// order from digests[next] on (and, with `with_files`, kept for each file); a file's failure is
// raised where the walk meets it.
TreeContent content_of(const Tree& tree, std::size_t count, std::vector<Outcome<Sha256Digest>>& digests, std::size_t& next,
                       bool with_files)
{
    TreeContent content;
    std::vector<DigestLine> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TreeEntry& entry = tree.entries[i];
        if (entry.is_folder) {
            lines.push_back(DigestLine{relative_path_of(tree, entry), nullptr});
            continue;
        }
        const Sha256Digest& digest = digests[next++].get();
        lines.push_back(DigestLine{relative_path_of(tree, entry), &digest});
        if (with_files) content.files.push_back(TreeFile{lines.back().relative.whole(), digest});
    }
    content.digest = digest_of_lines(std::move(lines));
    content.identity = digest_of_identity_lines(identity_lines_of(tree, count));
    return content;
}

}  // namespace

std::uint64_t tree_bytes(Folders& folders, const std::wstring& folder)
{
    const Outcome<Tree> walk = tree_below(folders, long_path(folder));
    walk.raise();
    return walk.value->bytes;
}

std::string tree_digest(Folders& folders, const std::wstring& folder) { return tree_content(folders, folder).digest; }

TreeContent tree_content(Folders& folders, const std::wstring& folder) { return tree_contents(folders, {folder})[0].get(); }

std::vector<Outcome<std::string>> tree_digests(Folders& folders, const std::vector<std::wstring>& roots)
{
    return tree_digests_of(tree_contents(folders, roots));
}

std::vector<Outcome<std::string>> tree_digests_of(std::vector<Outcome<TreeContent>> contents)
{
    std::vector<Outcome<std::string>> digests(contents.size());
    for (std::size_t r = 0; r < contents.size(); ++r) {
        if (contents[r].value) digests[r].value = std::move(contents[r].value->digest);
        digests[r].failure = contents[r].failure;
    }
    return digests;
}

std::vector<Outcome<TreeContent>> tree_contents(Folders& folders, const std::vector<std::wstring>& roots,
                                                TreeBytes counting)
{
    return tree_contents_beside(folders, roots, std::vector<TreeBytes>(roots.size(), counting), 0, {});
}

std::vector<Outcome<TreeContent>> tree_contents_beside(Folders& folders, const std::vector<std::wstring>& roots,
                                                       const std::vector<TreeBytes>& counting, std::size_t beside_count,
                                                       const std::function<void(std::size_t)>& beside)
{
    // The trees are walked side by side, then all their files (and the work beside them) are read
    // and hashed in one pass on the pool; each tree's failures are judged where a walk of it alone
    // meets them.
    std::vector<Outcome<Outcome<Tree>>> walks = outcomes_of<Outcome<Tree>>(roots.size(), [&](std::size_t r) {
        return roots[r].empty() ? Outcome<Tree>{} : tree_below(folders, long_path(roots[r]));
    });
    struct FileOfTree {
        std::size_t tree = 0;
        std::size_t entry = 0;
    };
    std::vector<FileOfTree> files;
    for (std::size_t r = 0; r < walks.size(); ++r)
        if (walks[r].value && walks[r].value->value)
            for (std::size_t i = 0; i < walks[r].value->value->entries.size(); ++i)
                if (!walks[r].value->value->entries[i].is_folder) files.push_back({r, i});
    for (std::size_t r = 0; r < walks.size(); ++r)
        if (counting[r] == TreeBytes::counted && walks[r].value && walks[r].value->value)
            expect_bytes(folders.context(), walks[r].value->value->bytes);
    std::vector<Outcome<Sha256Digest>> digests(files.size());
    for_each_index(files.size() + beside_count, [&](std::size_t f) {
        if (f >= files.size()) return beside(f - files.size());
        const Tree& tree = *walks[files[f].tree].value->value;
        const TreeEntry& entry = tree.entries[files[f].entry];
        digests[f] = outcome_of<Sha256Digest>([&] {
            return bytes_of(
                digest_of_entry(folders.context(), *tree.folders[entry.parent], name_of(tree, entry), counting[files[f].tree]));
        });
    });
    std::vector<Outcome<TreeContent>> contents(roots.size());
    std::size_t next_file = 0;
    for (std::size_t r = 0; r < roots.size(); ++r) {
        if (roots[r].empty()) {
            contents[r].value.emplace();
            continue;
        }
        contents[r] = outcome_of<TreeContent>([&] {
            Outcome<Tree>& walk = walks[r].get();
            TreeContent content = content_of(*walk.value, walk.value->entries.size(), digests, next_file, false);
            walk.raise();
            return content;
        });
        // a tree whose judgement stopped early leaves its other files' digests unused
        if (walks[r].value && walks[r].value->value)
            for (; next_file < files.size() && files[next_file].tree == r; ++next_file) {}
    }
    return contents;
}

std::vector<Outcome<TreeIdentity>> tree_identities(Folders& folders, const std::vector<std::wstring>& roots)
{
    return outcomes_of<TreeIdentity>(roots.size(), [&](std::size_t r) {
        Outcome<Tree> walk = tree_below(folders, long_path(roots[r]));
        walk.raise();
        return identity_of(*walk.value, walk.value->entries.size());
    });
}

std::vector<Outcome<TreeIdentityDigest>> tree_identity_digests(Folders& folders, const std::vector<std::wstring>& roots)
{
    return outcomes_of<TreeIdentityDigest>(roots.size(), [&](std::size_t r) {
        Outcome<Tree> walk = tree_below(folders, long_path(roots[r]));
        walk.raise();
        return digest_of_identity_lines(identity_lines_of(*walk.value, walk.value->entries.size()));
    });
}

TreeIdentityDigest identity_digest(const TreeIdentity& identity)
{
    std::vector<IdentityLine> lines;
    lines.reserve(identity.size());
    for (const TreeIdentityEntry& entry : identity) lines.push_back(IdentityLine{{entry.relative, {}}, entry.is_folder, entry.facts});
    return digest_of_identity_lines(lines);
}

std::string tree_digest_of(const TreeIdentity& identity,
                           const std::function<Sha256Digest(const std::string& relative)>& digest_of)
{
    std::vector<Sha256Digest> digests;  // of the files, in the order of the identity
    for (const TreeIdentityEntry& entry : identity)
        if (!entry.is_folder) digests.push_back(digest_of(entry.relative));
    std::vector<DigestLine> lines;
    lines.reserve(identity.size());
    std::size_t file = 0;
    for (const TreeIdentityEntry& entry : identity)
        lines.push_back(
            DigestLine{{entry.relative, {}}, entry.is_folder ? nullptr : &digests[file++]});
    return digest_of_lines(std::move(lines));
}

std::string copy_tree_verified(Folders& folders, const std::wstring& source, const std::wstring& destination)
{
    return copy_tree_content_verified(folders, source, destination, nullptr).digest;
}

TreeContent copy_tree_content_verified(Folders& folders, const std::wstring& source, const std::wstring& destination,
                                       const ContentInstead& instead)
{
    const std::wstring source_root = long_path(source);
    if (!open_folder(folders, source_root)) throw_operation_error(messages::package_folder_missing + display_path(source_root));
    const std::wstring destination_root = long_path(destination);
    require_plain_path(folders, destination_root);
    const OpenFolder parent = create_folders(folders, parent_path(destination_root));
    Tried<OpenFolder> created = try_create_child_folder(folders, *parent, last_component(destination_root), false);
    if (created.error == ERROR_ALREADY_EXISTS) throw_operation_error(messages::copy_folder_exists);
    if (!created) throw_filesystem_error("create folder", destination_root, created.error);

    Outcome<Tree> walk = tree_below(folders, source_root);
    Tree& tree = *walk.value;
    // The folders of the copy are made first, in the order of the walk; the files are then copied
    // on the pool, each written, read back and compared by a worker, and flushed in runs
    // (flush_run_files), each run side by side once all its files are copied. Only what lies before
    // the first folder that cannot be made is copied, and the failures are judged in the order of
    // the walk: the failure raised is the one a copy made entry after entry would have met first.
    std::vector<OpenFolder> copies(tree.folders.size());
    copies[0] = created.value;
    std::size_t reached = tree.entries.size();
    Outcome<void> folder_failure;
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        const TreeEntry& entry = tree.entries[i];
        if (!entry.is_folder) continue;
        const Folder& copy_parent = *copies[entry.parent];
        const std::wstring name = name_of(tree, entry);
        Tried<OpenFolder> copy = try_create_child_folder(folders, copy_parent, name, true);
        if (!copy) {
            reached = i;
            folder_failure = outcome_of<void>([&] {
                throw_filesystem_error("create folder", append_path(copy_parent.path, name), copy.error);
            });
            break;
        }
        copies[entry.folder] = copy.value;
    }
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < reached; ++i)
        if (!tree.entries[i].is_folder) files.push_back(i);
    std::vector<Outcome<Sha256Digest>> digests(files.size());
    for (std::size_t run = 0; run < files.size(); run += flush_run_files) {
        const std::size_t count = std::min(flush_run_files, files.size() - run);
        const auto entry_of = [&](std::size_t i) -> const TreeEntry& { return tree.entries[files[run + i]]; };
        std::vector<Outcome<CopiedFile>> copied = outcomes_of<CopiedFile>(count, [&](std::size_t i) {
            const TreeEntry& entry = entry_of(i);
            return copy_entry_verified(folders.context(), *tree.folders[entry.parent], name_of(tree, entry),
                                       *copies[entry.parent], instead ? instead(relative_of(tree, entry)) : nullptr);
        });
        const std::vector<Outcome<void>> flushed = outcomes_of<void>(count, [&](std::size_t i) {
            if (copied[i].failed()) return;
            const TreeEntry& entry = entry_of(i);
            const std::wstring name = name_of(tree, entry);
            flush_copied_file(std::move(copied[i].value->file), append_path(tree.folders[entry.parent]->path, name),
                              append_path(copies[entry.parent]->path, name));
        });
        // each file's failure where copying it met it: its copy's, else its flush's
        for (std::size_t i = 0; i < count; ++i) {
            Outcome<Sha256Digest>& digest = digests[run + i];
            if (copied[i].failed())
                digest.failure = copied[i].failure;
            else if (flushed[i].failed())
                digest.failure = flushed[i].failure;
            else
                digest.value = bytes_of(copied[i].value->digest);
        }
    }
    std::size_t next_file = 0;
    TreeContent content = content_of(tree, reached, digests, next_file, true);
    folder_failure.raise();
    walk.raise();
    return content;
}

void move_folder(Folders& folders, const std::wstring& from, const std::wstring& to, const wchar_t* failure_message)
{
    const std::wstring from_long = long_path(from);
    const std::wstring to_long = long_path(to);
    require_plain_path(folders, from_long);
    require_plain_path(folders, to_long);
    // Windows renames a folder only while nothing inside it is open, our own handles included.
    folders.release(from_long);
    const OpenFolder from_folder = open_folder(folders, parent_path(from_long));
    const OpenFolder to_folder = create_folders(folders, parent_path(to_long));
    HeldFileWait wait(folders.context());
    const auto fail = [&](unsigned long error) {
        throw_operation_error(failure_message + display_path(from) + L" → " + display_path(to) + held_file_advice(wait, error), error);
    };
    if (!from_folder) fail(ERROR_PATH_NOT_FOUND);
    const Tried<Opened> moving = try_open_checked(*from_folder, last_component(from_long), open_for::moving_folder, wait);
    if (!moving) fail(moving.error);
    // Windows refuses the rename while a file inside the folder is open (access denied): wait for its holder.
    const unsigned long error =
        retry_while_held(wait, [&] { return try_rename_entry(moving.value.handle, *to_folder, last_component(to_long), false); },
                         [](unsigned long) { return true; }, from);
    if (error != ERROR_SUCCESS) fail(error);
}

}  // namespace kelvane
