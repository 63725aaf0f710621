// Which files and folders a tree holds, as its folder listings show them: for checking, after a
// move, that a tree whose files were read before it is still made of the same files, unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// What a folder listing shows of a file besides its name: which file it is and the facts a write
// changes. The file ID is the listing's 64 bits (FileIdBothDirectoryInfo: Wine 8 lists no 128-bit
// IDs); the times are FILETIME ticks.
struct ListedFacts {
    std::uint64_t file_id = 0;
    std::uint64_t size = 0;
    std::int64_t last_write = 0;
    std::int64_t change_time = 0;
    bool operator==(const ListedFacts&) const = default;
};

// One folder or file of a tree: its relative path ("/" between the components, UTF-8) and, for a
// file, its listed facts.
struct TreeIdentityEntry {
    std::string relative;
    bool is_folder = false;
    ListedFacts facts;
    bool operator==(const TreeIdentityEntry&) const = default;
};

// Every entry of a tree, sorted by relative path. Two identities of a tree are equal when no entry
// was added, removed, renamed or replaced and no file was written in between; a program that sets
// a file's times back on purpose after writing it is not seen.
using TreeIdentity = std::vector<TreeIdentityEntry>;

// What a record keeps of an identity that it checks again later: its SHA-256 (identity_digest in
// files/trees.h), equal exactly when the identities are, instead of every entry.
using TreeIdentityDigest = std::string;

}  // namespace kelvane
