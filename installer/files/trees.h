// Whole folder trees: the tree digest, verified tree copies and whole-folder moves.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/folders.h"
#include "files/tree_identity.h"
#include "foundation/digest.h"
#include "foundation/work_pool.h"

namespace kelvane {

// Bounds of every walk of a tree, far above every real package (the largest holds 850 MB, its
// largest file 134 MB; none is nested 20 folders deep): a file above max_tree_file_bytes, files
// above max_tree_bytes together, or a folder more than max_tree_depth levels below the root stop
// the walk with "Файл больше 1 ГиБ: ", "Файлы папки вместе больше 4 ГиБ: " (+ the file that passed
// the bound) or "Папки вложены глубже 64 уровней: " (+ that folder). Sizes are logical: a sparse or
// compressed file counts with the size its copy takes, every byte written out.
inline constexpr std::uint64_t max_tree_file_bytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t max_tree_bytes = std::uint64_t{4} << 30;
inline constexpr std::size_t max_tree_depth = 64;

// The bytes of the files of a tree (logical sizes), from one walk of its folders that reads no file;
// refused as every walk is.
std::uint64_t tree_bytes(Folders& folders, const std::wstring& folder);

// The tree digest of a folder: the SHA-256 over the sorted lines "D <relative path>" of its folders
// and "F <digest> <relative path>" of its files. Copies nothing. "Папка пакета отсутствует: " + the
// folder when there is none.
std::string tree_digest(Folders& folders, const std::wstring& folder);

// The tree digest of a folder with its identity, and (from a tree copy) the digest of each of its
// files, read once.
struct TreeFile {
    std::string relative;  // "/" between the components, UTF-8
    Sha256Digest digest;
};
struct TreeContent {
    std::string digest;
    std::vector<TreeFile> files;  // in the order of the walk; filled by copy_tree_content_verified only
    TreeIdentityDigest identity;  // of the tree as the walk listed it, before its files were read
};
TreeContent tree_content(Folders& folders, const std::wstring& folder);

// Whether a reading of trees counts its bytes in the operation's count (files/operation_context.h):
// the logical sizes of the files its walks met added to the total before the first is read, each
// run read counted as it goes.
enum class TreeBytes { uncounted, counted };

// The tree digests (contents) of several folders, read side by side: each outcome holds what
// tree_digest (tree_content) of that folder alone gives or raises. An empty path gives an empty
// digest.
std::vector<Outcome<std::string>> tree_digests(Folders& folders, const std::vector<std::wstring>& roots);
std::vector<Outcome<TreeContent>> tree_contents(Folders& folders, const std::vector<std::wstring>& roots,
                                                TreeBytes counting = TreeBytes::uncounted);
// The tree digests of contents read by tree_contents, each outcome's failure kept.
std::vector<Outcome<std::string>> tree_digests_of(std::vector<Outcome<TreeContent>> contents);
// tree_contents with other reading queued in the same pass on the pool: once the trees are walked,
// their files and beside(0) ... beside(beside_count - 1) are read side by side (`beside` keeps its
// own results and failures). counting[r] says whether root r counts its bytes.
std::vector<Outcome<TreeContent>> tree_contents_beside(Folders& folders, const std::vector<std::wstring>& roots,
                                                       const std::vector<TreeBytes>& counting, std::size_t beside_count,
                                                       const std::function<void(std::size_t)>& beside);

// The identities of several folders, walked side by side (one open and one listing per folder,
// no file read); each outcome holds the identity or the failure of the walk (a link, a device, a
// folder that cannot be listed). "Папка пакета отсутствует: " + the folder when there is none.
std::vector<Outcome<TreeIdentity>> tree_identities(Folders& folders, const std::vector<std::wstring>& roots);
// The same, each identity given as its digest (the whole identity of a tree is never kept).
std::vector<Outcome<TreeIdentityDigest>> tree_identity_digests(Folders& folders, const std::vector<std::wstring>& roots);

// The SHA-256 over every entry of an identity in its order (relative path, kind and listed facts):
// two digests are equal exactly when the identities are.
TreeIdentityDigest identity_digest(const TreeIdentity& identity);

// The tree digest of a tree whose files' digests are known: the identity's folders and files, each
// file's digest given by `digest_of` (its relative path), as tree_digest would read it.
std::string tree_digest_of(const TreeIdentity& identity,
                           const std::function<Sha256Digest(const std::string& relative)>& digest_of);

// A tree copy flushes its files in runs of this many, each run once all its files are written and
// read back, side by side on the pool: under Wine on ext4, flushes of files written a little before
// cost less than flushes between the creations and writes of the files beside them
// (bench/install_bench: the small world's package copies were prepared in about 40 % less time;
// the real world's flushes took about a third less time added up). At most this many copied files of
// a tree wait open for their flushes.
inline constexpr std::size_t flush_run_files = 128;

// Copies source into the fresh folder destination, each file verified against the digest of its
// source and flushed to disk before the copy returns, and returns the tree digest of the source.
std::string copy_tree_verified(Folders& folders, const std::wstring& source, const std::wstring& destination);

// What a tree copy writes in place of a file of the source, and its digest.
struct ReplacedContent {
    std::string_view content;
    std::string digest;
};
// Gives the content to write in place of the source file at `relative` ("/" between the
// components), or null to copy it. Called from several threads at once.
using ContentInstead = std::function<const ReplacedContent*(const std::string& relative)>;
// The same copy, returning the tree content of the source (its tree digest and each file's), each run
// of the source read counted as done in the operation's count of bytes; a file
// that `instead` names is read and hashed from the source all the same, but gets the content named
// in the copy (verified against that content's digest), with the attributes a replaced file keeps.
TreeContent copy_tree_content_verified(Folders& folders, const std::wstring& source, const std::wstring& destination,
                                       const ContentInstead& instead);

// Moves a whole folder in one rename (no replace); a failure raises
// failure_message + from + " → " + to (+ the advice of a wait that gave up).
void move_folder(Folders& folders, const std::wstring& from, const std::wstring& to, const wchar_t* failure_message);

}  // namespace kelvane
