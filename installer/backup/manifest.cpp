// The manifest of a backup read back and checked against the editor, the project, the package list
// and the backup folder.
#include "backup/manifest.h"

#include <map>
#include <optional>

#include "backup/backup_folder.h"
#include "files/entries.h"
#include "files/reading.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "packages/package_list.h"
#include "packages/project_packages.h"
#include "record/backup_layout.h"
#include "record/payload_targets.h"
#include "unity/editor.h"
#include "unity/project.h"

namespace kelvane {

namespace {

[[noreturn]] void refuse(const wchar_t* message) { throw_operation_error(message); }

// "<package>/<relative path with slashes>" -> the file record; the first record keeps a key.
std::map<std::string, const PackageFileRecord*> package_file_index(const PackageList& packages)
{
    std::map<std::string, const PackageFileRecord*> index;
    for (const PackageRecord& package : packages)
        for (const PackageFileRecord& file : package.files) index.emplace(package_file_key(package, file), &file);
    return index;
}

// A record of the text checked by `check`: a malformed record fails before its checks when nothing
// of it was read, after them otherwise.
template <typename Record, typename Check>
auto checked_record(const Outcome<Record>& record, const Check& check)
{
    if (!record.value) record.raise();
    auto result = check(*record.value);
    record.raise();
    return result;
}

// The entry i of a parsed manifest checked against the package list, the disk and its saved copy.
BackupEntry checked_entry(Folders& folders, const RecordedEntry& recorded, std::size_t i, const BackupManifest& manifest,
                          Outcome<Bytes>& saved_copy, std::map<std::string, const PackageFileRecord*>& package_files)
{
    BackupEntry entry;
    entry.existed = recorded.existed;
    entry.saved_digest = recorded.saved_digest;
    entry.installed_digest = recorded.installed_digest;
    entry.package_path = recorded.package_path;
    if (i >= payload_file_count) {
        const auto found = package_files.find(entry.package_path);
        if (found == package_files.end()) refuse(messages::unknown_or_repeated_package_file);
        const PackageFileRecord& file = *found->second;
        const std::string probe = entry.existed ? entry.saved_digest : "-";
        if (!is_accepted_state(file, probe) ||
            (entry.installed_digest != file.translated_sha256 && !is_accepted_state(file, entry.installed_digest)))
            refuse(messages::package_file_fingerprint_unknown);
        entry.target_path = package_file_path(append_path(manifest.project_folder, L"Packages"),
                                              utf8_to_wide(entry.package_path));
        package_files.erase(found);
    } else {
        entry.target_path = payload_target_path(manifest, i);
    }
    require_plain_path(folders, entry.target_path);
    if (entry.existed) {
        entry.saved_content = std::move(saved_copy.get());
        if (sha256_hex(entry.saved_content) != entry.saved_digest) refuse(messages::saved_copy_damaged);
    }
    return entry;
}

// The editor and project of a parsed manifest, validated as they are now.
BackupManifest checked_folders(Folders& folders, const ManifestText& parsed)
{
    BackupManifest manifest;
    manifest.allow_other_version = parsed.allow_other_version;
    manifest.editor_version = parsed.editor_version;
    // The validation reads the current version of Unity.exe.
    const EditorInstall editor = validate_editor_folder(folders, parsed.editor_folder, manifest.allow_other_version);
    manifest.editor_folder = editor.editor_folder;
    const std::wstring& current_version = editor.editor_version;
    if (parsed.version == 1) manifest.editor_version = current_version;
    if (manifest.editor_version != current_version) refuse(messages::editor_version_changed);
    if (!parsed.project_text.empty())
        manifest.project_folder =
            validate_project_folder(folders, recorded_folder(parsed.project_text), manifest.editor_version).project_folder;
    return manifest;
}

// A parsed manifest checked against the editor, the project, the package list and the backup
// folder, in the order of its fields; the first refusal ends it.
BackupManifest check_manifest(Folders& folders, const ManifestText& parsed, const BackupLayout& layout)
{
    BackupManifest manifest = checked_folders(folders, parsed);
    const std::size_t payload_count = payload_files_written(manifest);
    if (parsed.entry_count < payload_count || (manifest.project_folder.empty() && parsed.entry_count > payload_count))
        refuse(messages::backup_file_list_damaged);

    std::optional<PackageList> packages;
    std::map<std::string, const PackageFileRecord*> package_files;
    if (parsed.entry_count > payload_file_count) {
        packages = read_package_list();
        package_files = package_file_index(*packages);
        if (parsed.entry_count > payload_file_count + package_files.size()) refuse(messages::too_many_backup_entries);
    }

    // The saved copies are read on the pool; a failure counts where the entry's check meets it.
    std::vector<Outcome<Bytes>> saved_copies = outcomes_of<Bytes>(parsed.entries.size(), [&](std::size_t i) {
        const std::optional<RecordedEntry>& entry = parsed.entries[i].value;
        return entry && entry->existed ? read_file_bytes(folders, layout.saved_copy(i)) : Bytes{};
    });
    for (std::size_t i = 0; i < parsed.entry_count; ++i)
        manifest.entries.push_back(checked_record(parsed.entries[i], [&](const RecordedEntry& recorded) {
            return checked_entry(folders, recorded, i, manifest, saved_copies[i], package_files);
        }));

    if (parsed.version == 4) {
        const std::size_t copy_count = checked_record(parsed.copy_count, [](std::size_t count) { return count; });
        if (copy_count != 0 && !packages) packages = read_package_list();
        if (copy_count != 0 && (copy_count > packages->size() || manifest.project_folder.empty()))
            refuse(messages::package_copy_list_damaged);
        // the saved packages are digested side by side; each result counts where its copy is checked
        std::vector<Outcome<std::string>> saved_packages = outcomes_of<std::string>(parsed.copies.size(), [&](std::size_t c) {
            const std::optional<RecordedCopy>& copy = parsed.copies[c].value;
            return copy ? tree_digest(folders, layout.saved_package(utf8_to_wide(copy->package_name))) : std::string();
        });
        for (std::size_t c = 0; c < copy_count; ++c)
            manifest.package_copies.push_back(checked_record(parsed.copies[c], [&](const RecordedCopy& recorded) {
                if (find_package_record(*packages, recorded.package_name) == nullptr)
                    refuse(messages::unknown_package_copy);
                if (saved_packages[c].get() != recorded.source_tree_digest)
                    throw_operation_error(messages::saved_package_changed + utf8_to_wide(recorded.package_name));
                return PackageCopyRequest{recorded.package_name, recorded.source_tree_digest,
                                          recorded.translated_tree_digest, {}};
            }));
    }
    parsed.rest.raise();
    return manifest;
}

}  // namespace

BackupManifest read_manifest(Folders& folders, const std::wstring& backup_folder)
{
    const BackupLayout layout{canonical_absolute_path(backup_folder), {}};
    require_trusted_backup(folders, layout.folder);
    const Bytes content = read_file_bytes(folders, layout.manifest());
    return check_manifest(folders, parse_manifest(as_text(content)), layout);
}

}  // namespace kelvane
