#include "packages/plan.h"

#include <algorithm>

#include "files/entries.h"
#include "files/reading.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "packages/package_lines.h"
#include "packages/package_list.h"
#include "packages/project_packages.h"

namespace kelvane {

namespace {

void append_note(std::wstring& notes, const PackageRecord& record, const std::wstring& outcome)
{
    notes += L"\n" + package_line(record, outcome);
}

// The entry for one file of an embedded package, whose digest was accepted a moment ago: read once
// more as its saved copy will be read (one name only), it must still have that digest.
BackupEntry package_file_entry(Folders& folders, const PackageRecord& record, const PackageFileRecord& file,
                               const std::wstring& path, const std::string& digest)
{
    BackupEntry entry;
    entry.target_path = path;
    entry.existed = digest != "-";
    if (entry.existed) {
        if (single_link_file_digest(folders, path, &entry.saved_size) != digest)
            throw_operation_error(messages::file_changed_while_saving + path);
        entry.saved_digest = digest;
    }
    entry.new_content = payload_view(static_cast<std::uint16_t>(file.resource_id));
    entry.installed_digest = file.translated_sha256;
    entry.package_path = package_file_key(record, file);
    entry.target = package_file_target(entry.package_path);
    return entry;
}

// A package that lies in the project's Packages folder is translated in place.
void plan_embedded_package(Folders& folders, BackupManifest& manifest, const PackageRecord& record,
                           const std::wstring& folder, std::wstring& notes)
{
    if (!package_json_matches(folders, record, folder)) {
        append_note(notes, record, messages::note_package_json_differs);
        return;
    }
    // the folder is compared and its entries planned from one reading of its files
    std::vector<Outcome<std::string>> digests = file_state_digests(folders, record, folder);
    const PackageFolderState state = folder_state_of(record, digests);
    if (!state.changed_files.empty())
        throw_operation_error(messages::changed_file_in_package +
                              package_file_path(folder, state.changed_files.front()));
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const PackageFileRecord& file = record.files[i];
        const std::wstring path = package_file_path(folder, file.relative_path);
        const std::string& digest = digests[i].get();
        if (digest == file.translated_sha256) continue;
        if (!is_accepted_state(file, digest)) throw_operation_error(messages::package_file_changed_while_planning + path);
        manifest.entries.push_back(package_file_entry(folders, record, file, path, digest));
    }
    if (state.pending_count > 0)
        append_note(notes, record, messages::note_files_updated + std::to_wstring(state.pending_count));
    else
        append_note(notes, record, messages::note_already_installed);
}

// A package the project takes from the registry or the editor becomes a project-local copy when
// the lock file names the supported version and its source folder is exactly that build.
void plan_package_copy(Folders& folders, BackupManifest& manifest, const PackageRecord& record,
                       const nlohmann::json& dependencies, std::wstring& notes)
{
    const std::wstring cache_folder = package_cache_folder(manifest.project_folder, record);
    const bool cache_found = entry_kind(folders, cache_folder) == EntryKind::directory;
    if (lock_entry_matches(dependencies, record)) {
        const std::wstring source = cache_found ? cache_folder : builtin_package_folder(manifest.editor_folder, record);
        // a registry package Unity has not downloaded yet has no folder to copy from
        if (!cache_found && dependencies[record.name]["source"] == "registry" &&
            entry_kind(folders, source) == EntryKind::missing)
            throw_operation_error(package_line(record, lock_state(dependencies, record, cache_found)) + L".");
        const PackageFolderState state = compare_package_folder(folders, record, source);
        if (!state.package_json_matches || !state.changed_files.empty())
            throw_operation_error(messages::package_source_missing_or_different + utf8_to_wide(record.name));
        // the copies are made whole: a tree beyond the bounds of a walk is refused before any is made
        const std::uint64_t bytes = tree_bytes(folders, source);
        manifest.package_copies.push_back(PackageCopyRequest{
            record.name, "", "", cache_found ? package_cache_place(record) : builtin_package_place(record), source, {},
            bytes});
        append_note(notes, record, messages::note_project_copy);
        return;
    }
    if (dependencies.is_null() && cache_found)
        throw_operation_error(messages::lock_file_needed + utf8_to_wide(record.name));
    // a package the project neither uses nor has a folder of is not named
    if (cache_found || lock_lists_package(dependencies, record))
        append_note(notes, record, lock_state(dependencies, record, cache_found));
}

}  // namespace

void plan_package_translations(Folders& folders, BackupManifest& manifest, const PackageList& list, std::wstring& notes)
{
    if (manifest.project_folder.empty()) throw_operation_error(messages::packages_need_project);
    const nlohmann::json dependencies = read_lock_dependencies(folders, manifest.project_folder);
    for (const PackageRecord& record : list) {
        const std::wstring folder = embedded_package_folder(manifest.project_folder, record);
        if (entry_kind(folders, folder) == EntryKind::directory)
            plan_embedded_package(folders, manifest, record, folder, notes);
        else
            plan_package_copy(folders, manifest, record, dependencies, notes);
    }
}

void record_package_versions(BackupManifest& manifest)
{
    std::vector<std::string> names;
    for (const BackupEntry& entry : manifest.entries)
        if (!entry.package_path.empty()) names.push_back(entry.package_path.substr(0, entry.package_path.find('/')));
    for (const PackageCopyRequest& copy : manifest.package_copies) names.push_back(copy.package_name);
    if (names.empty()) return;
    const PackageList list = read_package_list();
    for (const std::string& name : names) {
        const bool named = std::any_of(manifest.packages.begin(), manifest.packages.end(),
                                       [&](const PackageVersion& package) { return package.name == name; });
        const PackageRecord* record = find_package_record(list, name);
        if (!named && record != nullptr) manifest.packages.push_back(PackageVersion{name, record->version});
    }
}

}  // namespace kelvane
