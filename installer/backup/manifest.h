// The backup manifest (manifest.txt): the record of one installation.
#pragma once
#include <string>
#include <vector>

#include "foundation/reading.h"

namespace kelvane {

// One file that an installation writes.
struct BackupEntry {
    std::wstring target_path;
    bool existed = false;
    Bytes saved_content;
    Bytes new_content;
    std::string saved_digest;      // empty when !existed
    std::string installed_digest;
    std::string package_path;      // "<package>/<relative/path>" for package files, else empty
};

// One registry or built-in package that becomes a project-local copy.
struct PackageCopyRequest {
    std::string package_name;
    std::string source_tree_digest;
    std::string translated_tree_digest;
    std::wstring source_folder;  // not stored in the manifest
};

struct BackupManifest {
    std::wstring editor_folder;
    std::wstring project_folder;
    std::wstring editor_version;
    bool allow_other_version = false;
    std::vector<BackupEntry> entries;
    std::vector<PackageCopyRequest> package_copies;
};

inline constexpr char manifest_file_name[] = "manifest.txt";

// Version 4 text of the manifest; checks nothing.
std::string write_manifest(const BackupManifest& manifest);
// Reads and validates backup_folder\manifest.txt (versions 1 to 4).
BackupManifest read_manifest(const std::wstring& backup_folder);

}  // namespace kelvane
