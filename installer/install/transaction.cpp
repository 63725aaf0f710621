#include "install/transaction.h"

#include <cstddef>
#include <exception>

#include "backup/backup_folder.h"
#include "backup/manifest.h"
#include "backup/restore.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/progress.h"
#include "foundation/reading.h"
#include "foundation/replace.h"
#include "foundation/text.h"
#include "install/targets.h"
#include "packages/apply.h"
#include "packages/copies.h"
#include "packages/package_list.h"
#include "packages/plan.h"
#include "packages/project_packages.h"
#include "unity/editor.h"
#include "unity/project.h"

namespace kelvane {

InstallSettings& install_settings()
{
    static InstallSettings settings;
    return settings;
}

namespace {

// How far the commit got: entries whose write was attempted, package copies moved into Packages.
struct CommitProgress {
    std::size_t applied = 0;
    std::size_t moved = 0;
};

std::size_t payload_count(const BackupManifest& manifest) { return manifest.project_folder.empty() ? 2 : 3; }

// The payload file `index` with the current content of its target.
BackupEntry payload_entry(const BackupManifest& manifest, std::size_t index)
{
    BackupEntry entry;
    entry.target_path = payload_target_path(manifest, index);
    require_plain_path(entry.target_path);
    entry.new_content = load_payload(static_cast<std::uint16_t>(catalogue_resource + index));
    entry.installed_digest = sha256_hex(entry.new_content);
    entry.existed = path_exists(entry.target_path);
    if (entry.existed) {
        entry.saved_content = read_file_bytes(entry.target_path);
        entry.saved_digest = sha256_hex(entry.saved_content);
    }
    return entry;
}

// Validation, the entries with their current contents, the package plan. Changes nothing.
BackupManifest prepare_manifest(const std::wstring& editor_path, const std::wstring& project_path, std::wstring& notes)
{
    const InstallSettings settings = install_settings();
    BackupManifest manifest;
    // The validation has just read the version of Unity.exe; reading it again gives the same text.
    const EditorInstall editor = validate_editor_folder(editor_path, settings.allow_other_version);
    manifest.editor_folder = editor.editor_folder;
    manifest.editor_version = editor.editor_version;
    if (!project_path.empty())
        manifest.project_folder = validate_project_folder(project_path, manifest.editor_version).project_folder;
    manifest.allow_other_version = settings.allow_other_version;
    for (std::size_t index = 0; index < payload_count(manifest); ++index)
        manifest.entries.push_back(payload_entry(manifest, index));
    if (settings.install_packages) plan_package_translations(manifest, notes);
    return manifest;
}

// Everything needed to undo the installation, written into the new backup folder.
void write_backup(BackupManifest& manifest, const std::wstring& backup_folder)
{
    apply_package_translations(manifest, backup_folder);
    report_progress(ProgressStep::backup);
    for (std::size_t index = 0; index < manifest.entries.size(); ++index) {
        const BackupEntry& entry = manifest.entries[index];
        if (entry.existed)
            replace_file_verified(append_path(backup_folder, std::to_wstring(index) + L".original"), entry.saved_content);
    }
    replace_file_verified(append_path(backup_folder, utf8_to_wide(manifest_file_name)), write_manifest(manifest));
    read_manifest(backup_folder);
}

// Replaces one target after confirming it is still as it was saved.
void commit_entry(const BackupEntry& entry, CommitProgress& progress)
{
    if (entry.existed) {
        if (sha256_hex(read_file_bytes(entry.target_path)) != entry.saved_digest)
            throw_operation_error(L"Файл изменился во время установки.");
    } else if (path_exists(entry.target_path)) {
        throw_operation_error(L"Файл появился во время установки.");
    }
    ++progress.applied;
    replace_file_verified(entry.target_path, entry.new_content);
}

// Moves the prepared copies into Packages, after the lock file still names each package as planned.
void commit_package_copies(const BackupManifest& manifest, const std::wstring& backup_folder, CommitProgress& progress)
{
    if (manifest.package_copies.empty()) return;
    const std::wstring package_backups = project_backup_folder(manifest.project_folder, backup_folder);
    const nlohmann::json dependencies = read_lock_dependencies(manifest.project_folder);
    const PackageList list = read_package_list();
    for (const PackageCopyRequest& request : manifest.package_copies) {
        const std::wstring name = utf8_to_wide(request.package_name);
        const PackageRecord* record = find_package_record(list, request.package_name);
        if (record == nullptr || !lock_entry_matches(dependencies, *record))
            throw_operation_error(L"Состав пакетов изменился: " + name);
        const std::wstring installed = embedded_package_folder(manifest.project_folder, request.package_name);
        move_package_folder(append_path(append_path(package_backups, L"prepared"), name), installed);
        ++progress.moved;
        if (make_embedded_copy(installed, L"") != request.translated_tree_digest)
            throw_operation_error(L"Файлы внедрённого пакета изменились: " + name);
    }
}

void commit(const BackupManifest& manifest, const std::wstring& backup_folder, CommitProgress& progress)
{
    for (const BackupEntry& entry : manifest.entries) commit_entry(entry, progress);
    commit_package_copies(manifest, backup_folder, progress);
    write_status(backup_folder, status_installed);
}

// Undoes what the commit did, newest first, and returns the failures of the undo.
std::wstring roll_back(const BackupManifest& manifest, const std::wstring& backup_folder,
                       const CommitProgress& progress)
{
    std::wstring failures;
    if (progress.moved > 0) {
        try {
            const std::wstring parked =
                append_path(project_backup_folder(manifest.project_folder, backup_folder), L"rolled-back");
            for (std::size_t i = progress.moved; i-- > 0;) {
                const std::string& name = manifest.package_copies[i].package_name;
                try {
                    move_package_folder(embedded_package_folder(manifest.project_folder, name), append_path(parked, utf8_to_wide(name)));
                } catch (const std::exception& failure) {
                    failures += error_text(failure) + L"\n";
                }
            }
        } catch (const std::exception& failure) {
            failures += error_text(failure) + L"\n";
        }
    }
    failures += rollback_entries(manifest.entries, progress.applied);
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
    BackupManifest manifest = prepare_manifest(editor_path, project_path, notes);
    const std::wstring backup_folder = make_backup_folder(manifest.editor_folder);
    write_backup(manifest, backup_folder);

    CommitProgress progress;
    report_progress(ProgressStep::replacing_files);
    try {
        commit(manifest, backup_folder, progress);
    } catch (const std::exception& failure) {
        const std::wstring cause = error_text(failure);
        const std::wstring failures = roll_back(manifest, backup_folder, progress);
        throw_operation_error(cause + L"\nРезервная копия: " + backup_folder +
                              (failures.empty() ? L"\nВсе затронутые файлы возвращены в исходное состояние."
                                                : L"\nОткат неполный:\n" + failures));
    }
    return backup_folder;
}

}  // namespace kelvane
