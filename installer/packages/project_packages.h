// Where a project's packages lie, what its lock file says and how a package folder compares
// with its record of the package list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/folders.h"
#include "foundation/work_pool.h"
#include "packages/package_list.h"
#include "record/records.h"

namespace kelvane {

struct PackageFolderState {
    std::uint64_t translated_count = 0;
    std::uint64_t pending_count = 0;
    std::vector<std::wstring> changed_files;  // relative_path of every other file, in list order
    bool package_json_matches = false;
};

// The "dependencies" object of Packages/packages-lock.json, or null without a lock file.
nlohmann::json read_lock_dependencies(Folders& folders, const std::wstring& project_folder);
// Whether the lock file takes the package from the registry or the editor at the record's version.
// An entry that is not an object, or without "source" (or, from there, "version"), or whose
// "source" is not a string, is refused by the package's name (and the field's).
bool lock_entry_matches(const nlohmann::json& dependencies, const PackageRecord& record);
bool lock_lists_package(const nlohmann::json& dependencies, const PackageRecord& record);

// The file relative_path (as written in the package list) inside a package folder. Every run of
// separators becomes one backslash: the \\?\ form of a path takes a doubled separator literally.
std::wstring package_file_path(const std::wstring& folder, const std::wstring& relative_path);
// relative_path as package_file_path joins it, without the folder.
std::wstring package_relative_path(const std::wstring& relative_path);

// "-" for an absent file, otherwise its SHA-256.
std::string file_state_digest(Folders& folders, const std::wstring& path);
// The state digest of every file of the record inside folder, in list order, read on the pool;
// each failure stays with its file, for the caller to raise where it meets that file.
std::vector<Outcome<std::string>> file_state_digests(Folders& folders, const PackageRecord& record,
                                                     const std::wstring& folder);
PackageFolderState compare_package_folder(Folders& folders, const PackageRecord& record, const std::wstring& folder);
// Whether the package.json of folder has the record's digest.
bool package_json_matches(Folders& folders, const PackageRecord& record, const std::wstring& folder);
// The counts and changed files of a folder whose package.json matched, from the state digests of
// its files (file_state_digests); their failures are raised in list order.
PackageFolderState folder_state_of(const PackageRecord& record, const std::vector<Outcome<std::string>>& digests);

std::wstring embedded_package_folder(const std::wstring& project_folder, const PackageRecord& record);
// The same for a package name of a manifest (UTF-8).
std::wstring embedded_package_folder(const std::wstring& project_folder, const std::string& package_name);
std::wstring package_cache_folder(const std::wstring& project_folder, const PackageRecord& record);
std::wstring builtin_package_folder(const std::wstring& editor_folder, const PackageRecord& record);
// The same folders as targets, relative to the project and to the editor folder.
Target package_cache_place(const PackageRecord& record);
Target builtin_package_place(const PackageRecord& record);

}  // namespace kelvane
