// The record of one installation: every file it writes, every package it turns into a
// project-local copy, and where they lie. The backup manifest stores it; the install, its
// rollback and the restore work from it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/tree_identity.h"
#include "foundation/bytes.h"
#include "foundation/payload.h"

namespace kelvane {

// The folder a target of an installation lies in: its record names each target relative to one.
using TargetBase = PayloadBase;

// Where a change of an installation lies: a path relative to its base folder, its names joined by
// single backslashes.
struct Target {
    TargetBase base = TargetBase::editor_folder;
    std::wstring relative;
};

// One file that an installation writes.
struct BackupEntry {
    Target target;
    std::wstring target_path;  // the target in the folders of the installation as they are now
    bool existed = false;
    // The saved state (what the target held before the installation) is read from the file
    // `saved_copy` (the saved copy in the backup) where there is one, else it lies in the running
    // image (`saved_view`), else it is held in `saved_content`.
    std::wstring saved_copy;
    std::optional<std::string_view> saved_view;
    Bytes saved_content;
    std::uint64_t saved_size = 0;  // the bytes of the saved state, wherever it lies
    std::string_view new_content;  // a part of the payload, where it lies in the running image
    std::string saved_digest;      // empty when !existed
    std::string installed_digest;
    std::string package_path;      // "<package>/<relative/path>" for package files, else empty
};

// The bytes of an entry's saved copy, which a backup writes and a restore writes back: its saved
// content, none for a file the installation adds.
inline std::uint64_t saved_bytes(const BackupEntry& entry)
{
    if (!entry.existed) return 0;
    return entry.saved_size != 0 ? entry.saved_size : entry.saved_content.size();
}

// One registry or built-in package that becomes a project-local copy.
struct PackageCopyRequest {
    std::string package_name;
    std::string source_tree_digest;
    std::string translated_tree_digest;
    // Where the copy was made from (the project's Library\PackageCache, the editor's built-in
    // packages), which the installation leaves as it is: nothing of it is saved. Empty for the copy
    // of a backup by an earlier build, which saved its source in original-packages.
    Target source;
    std::wstring source_folder;  // the source in the folders of the installation; not stored in the manifest
    // the digest of the translated copy's identity as its folder listings showed it when it was
    // read; not stored either
    TreeIdentityDigest translated_identity;
    // the bytes of the source's files as the plan's walk of it counted them; not stored either
    std::uint64_t source_bytes = 0;
};

// A package that an installation translated, with the version of the package record it worked from.
struct PackageVersion {
    std::string name;
    std::string version;
};

struct BackupManifest {
    std::wstring editor_folder;
    std::wstring project_folder;
    std::wstring editor_version;
    bool allow_other_version = false;
    std::vector<BackupEntry> entries;
    std::vector<PackageCopyRequest> package_copies;
    // What a backup says of itself, so that any build can undo it:
    std::wstring made_by;   // the program version of the build that installed it; empty before that was written
    // 1 + the greatest sequence of the backups already beside it when it was made; 0 when not recorded
    std::uint64_t sequence = 0;
    std::vector<PackageVersion> packages;  // every package its entries and copies name
};

// The part of an installation that changed its project: the project's entries and package copies,
// with what the record says of itself.
BackupManifest project_part(const BackupManifest& manifest);

// The target of the package file "<package>/<relative/path>": Packages\<package>\<relative\path>
// in the project.
Target package_file_target(const std::string& package_path);
// The target of the project-local copy of a package (UTF-8 name): Packages\<name> in the project.
Target package_copy_target(const std::string& package_name);
// The target in the editor and project folders of `manifest`.
std::wstring target_path_in(const BackupManifest& manifest, const Target& target);
// The package of a target in the project's Packages folder ("<package>/<relative/path>"), or "" for
// any other target.
std::string package_path_of(const Target& target);

}  // namespace kelvane
