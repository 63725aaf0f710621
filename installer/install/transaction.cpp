#include "install/transaction.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/manifest.h"
#include "foundation/messages.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/progress.h"
#include "foundation/reading.h"
#include "foundation/replace.h"
#include "foundation/text.h"
#include "packages/apply.h"
#include "packages/package_list.h"
#include "packages/plan.h"
#include "packages/project_packages.h"
#include "record/changes.h"
#include "record/payload_targets.h"
#include "unity/editor.h"
#include "unity/project.h"
#include "unity/running_editor.h"

namespace kelvane {

InstallSettings& install_settings()
{
    static InstallSettings settings;
    return settings;
}

namespace {

// The payload file `index` with the current content of its target.
BackupEntry payload_entry(const BackupManifest& manifest, std::size_t index)
{
    BackupEntry entry;
    entry.target_path = payload_target_path(manifest, index);
    require_plain_path(entry.target_path);
    entry.new_content = load_payload(payload_files[index].resource);
    entry.installed_digest = sha256_hex(entry.new_content);
    entry.existed = path_exists(entry.target_path);
    if (entry.existed) {
        entry.saved_content = read_single_link_file(entry.target_path);
        entry.saved_digest = sha256_hex(entry.saved_content);
    }
    return entry;
}

// The validated editor and project of the installation. Changes nothing.
BackupManifest validated_folders(const std::wstring& editor_path, const std::wstring& project_path)
{
    BackupManifest manifest;
    manifest.allow_other_version = install_settings().allow_other_version;
    // The validation has just read the version of Unity.exe; reading it again gives the same text.
    const EditorInstall editor = validate_editor_folder(editor_path, manifest.allow_other_version);
    manifest.editor_folder = editor.editor_folder;
    manifest.editor_version = editor.editor_version;
    if (!project_path.empty())
        manifest.project_folder = validate_project_folder(project_path, manifest.editor_version).project_folder;
    return manifest;
}

// The entries with their current contents and the package plan. Changes nothing.
void plan_entries(BackupManifest& manifest, std::wstring& notes)
{
    for (std::size_t index = 0; index < payload_files_written(manifest); ++index)
        manifest.entries.push_back(payload_entry(manifest, index));
    if (install_settings().install_packages) plan_package_translations(manifest, notes);
}

// Everything needed to undo the installation, written into the new backup folder.
void write_backup(BackupManifest& manifest, const std::wstring& backup_folder)
{
    if (!manifest.package_copies.empty()) {
        create_project_backup_root(manifest.project_folder);
        const std::wstring preparation_root = project_backup_folder(manifest.project_folder, backup_folder);
        apply_package_translations(manifest, backup_folder, preparation_root);
    }
    report_progress(ProgressStep::backup);
    for (std::size_t index = 0; index < manifest.entries.size(); ++index) {
        const BackupEntry& entry = manifest.entries[index];
        if (entry.existed)
            replace_file_verified(append_path(backup_folder, std::to_wstring(index) + L".original"), entry.saved_content);
    }
    replace_file_verified(append_path(backup_folder, utf8_to_wide(manifest_file_name)), write_manifest(manifest));
    read_manifest(backup_folder);
}

// The changes of the commit in order: every entry written, then the prepared copies moved into
// Packages (a rollback parks them in rolled-back).
std::vector<Change> commit_changes(const BackupManifest& manifest, const std::wstring& backup_folder)
{
    std::vector<Change> changes;
    for (const BackupEntry& entry : manifest.entries) changes.push_back(install_file_change(entry));
    if (manifest.package_copies.empty()) return changes;
    const std::wstring package_backups = project_backup_folder(manifest.project_folder, backup_folder);
    for (const PackageCopyRequest& request : manifest.package_copies) {
        const std::wstring name = utf8_to_wide(request.package_name);
        changes.push_back(package_move_in(name, append_path(append_path(package_backups, L"prepared"), name),
                                          embedded_package_folder(manifest.project_folder, request.package_name),
                                          append_path(append_path(package_backups, L"rolled-back"), name),
                                          request.translated_tree_digest));
    }
    return changes;
}

// What the lock file said when the first package copy was about to move in, and the list.
struct PackageSources {
    nlohmann::json dependencies;
    PackageList list;
};

// A copy moves in only while the lock file still names the package as planned.
void require_planned_source(const PackageSources& sources, const std::wstring& package_name)
{
    const PackageRecord* record = find_package_record(sources.list, wide_to_utf8(package_name));
    if (record == nullptr || !lock_entry_matches(sources.dependencies, *record))
        throw_operation_error(messages::package_composition_changed + package_name);
}

void commit(const BackupManifest& manifest, const std::wstring& backup_folder, std::vector<Change>& changes)
{
    changes = commit_changes(manifest, backup_folder);
    std::optional<PackageSources> sources;
    for (Change& change : changes) {
        if (change.kind == ChangeKind::move_package) {
            if (!sources) sources = PackageSources{read_lock_dependencies(manifest.project_folder), read_package_list()};
            require_planned_source(*sources, change.package_name);
        }
        make_change(change);
    }
    write_status(backup_folder, status_installed);
}

// Undoes what the commit did, newest first, and returns the failures of the undo.
std::wstring roll_back(const std::vector<Change>& changes, const std::wstring& backup_folder)
{
    const std::wstring failures = undo_changes(changes);
    try {
        write_status(backup_folder, failures.empty() ? status_rolled_back : status_rollback_incomplete);
    } catch (const std::exception&) {
        // the outcome is reported in the message all the same
    }
    return failures;
}

}  // namespace

std::wstring run_install(const std::wstring& editor_path, const std::wstring& project_path, std::wstring& notes)
{
    report_progress(ProgressStep::checking);
    BackupManifest manifest = validated_folders(editor_path, project_path);
    const OperationLock lock = lock_for_operation(manifest.editor_folder, manifest.project_folder);
    // From here on the Unity installation and the project are reached through held folders only.
    const HeldFolders held({parent_path(manifest.editor_folder), manifest.project_folder});
    plan_entries(manifest, notes);
    const std::wstring backup_folder = make_backup_folder(manifest.editor_folder);
    write_backup(manifest, backup_folder);

    std::vector<Change> changes;
    report_progress(ProgressStep::replacing_files);
    try {
        commit(manifest, backup_folder, changes);
    } catch (const std::exception& failure) {
        const std::wstring cause = error_text(failure);
        const std::wstring failures = roll_back(changes, backup_folder);
        throw_operation_error(cause + messages::backup_folder_line + backup_folder +
                              (failures.empty() ? messages::rollback_complete
                                                : messages::rollback_incomplete + failures));
    }
    return backup_folder;
}

}  // namespace kelvane
