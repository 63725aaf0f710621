#include "backup/restore.h"

#include <optional>

#include "backup/backup_folder.h"
#include "backup/manifest.h"
#include "foundation/messages.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/progress.h"
#include "foundation/reading.h"
#include "foundation/replace.h"
#include "foundation/text.h"
#include "foundation/trees.h"
#include "foundation/work_pool.h"
#include "packages/project_packages.h"
#include "record/changes.h"
#include "unity/running_editor.h"

namespace kelvane {

namespace {

BackupEntry snapshot_entry(const std::wstring& path, Bytes content)
{
    BackupEntry snapshot;
    snapshot.target_path = path;
    snapshot.existed = true;
    snapshot.saved_digest = sha256_hex(content);
    snapshot.saved_content = std::move(content);
    return snapshot;
}

[[noreturn]] void refuse_changed_file(const std::wstring& path)
{
    throw_operation_error(messages::changed_since_install + path);
}

// The file of a manifest entry must still be what the installation wrote; the result is the
// snapshot of it. After an installation that never finished (no status file), a file that still
// has its saved state (or is still absent) was never touched: nothing to undo, no snapshot.
std::optional<BackupEntry> check_entry(const BackupEntry& entry, bool installation_finished)
{
    const EntryKind kind = entry_kind(entry.target_path);
    if (kind == EntryKind::regular_file) {
        Bytes content = read_single_link_file(entry.target_path);
        const std::string digest = sha256_hex(content);
        if (digest == entry.installed_digest) return snapshot_entry(entry.target_path, std::move(content));
        if (!installation_finished && entry.existed && digest == entry.saved_digest) return std::nullopt;
    } else if (!installation_finished && !entry.existed && kind == EntryKind::missing) {
        return std::nullopt;
    }
    refuse_changed_file(entry.target_path);
}

}  // namespace

void run_restore(const std::wstring& backup_folder)
{
    report_progress(ProgressStep::checking);
    const std::wstring folder = canonical_absolute_path(backup_folder);
    const BackupManifest manifest = read_manifest(folder);
    require_backup_folder_in_place(folder, manifest.editor_folder);
    const OperationLock lock = lock_for_operation(manifest.editor_folder, manifest.project_folder);
    // From here on the Unity installation and the project are reached through held folders only.
    const HeldFolders held({parent_path(manifest.editor_folder), manifest.project_folder});

    // A backup folder without a status file belongs to an installation that was interrupted: some
    // of its changes may never have been made, and those have nothing to undo.
    const bool installation_finished = entry_kind(append_path(folder, status_file_name)) != EntryKind::missing;

    // The entries to restore and, in the same order, their snapshots for the rollback.
    // The files are read and checked on the pool; the first refusal in manifest order is raised.
    std::vector<std::optional<BackupEntry>> checked = map_indices<std::optional<BackupEntry>>(
        manifest.entries.size(), [&](std::size_t i) { return check_entry(manifest.entries[i], installation_finished); });
    std::vector<const BackupEntry*> pending;
    std::vector<BackupEntry> snapshots;
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        if (!checked[i]) continue;
        pending.push_back(&manifest.entries[i]);
        snapshots.push_back(std::move(*checked[i]));
    }

    // The package copies leave Packages first, then the files get their saved states back.
    std::vector<Change> changes;
    if (!manifest.package_copies.empty()) {
        const std::wstring package_backup = project_backup_folder(manifest.project_folder, folder);
        // the installed copies are digested side by side; each result counts where its copy is checked
        std::vector<Outcome<std::string>> installed_digests =
            outcomes_of<std::string>(manifest.package_copies.size(), [&](std::size_t c) {
                return tree_digest(embedded_package_folder(manifest.project_folder, manifest.package_copies[c].package_name));
            });
        for (std::size_t c = 0; c < manifest.package_copies.size(); ++c) {
            const PackageCopyRequest& copy = manifest.package_copies[c];
            const std::wstring name = utf8_to_wide(copy.package_name);
            const std::wstring installed = embedded_package_folder(manifest.project_folder, copy.package_name);
            if (!installation_finished && entry_kind(installed) == EntryKind::missing &&
                entry_kind(append_path(append_path(package_backup, L"prepared"), name)) == EntryKind::directory)
                continue;
            if (installed_digests[c].get() != copy.translated_tree_digest)
                throw_operation_error(messages::package_changed_since_install + name);
            changes.push_back(package_move_out(name, installed, append_path(append_path(package_backup, L"restored"), name),
                                               copy.translated_tree_digest));
        }
    }

    const bool moves_copies = !changes.empty();
    for (std::size_t i = 0; i < pending.size(); ++i) changes.push_back(restore_file_change(*pending[i], snapshots[i]));

    report_progress(ProgressStep::replacing_files);
    try {
        if (moves_copies) create_project_backup_root(manifest.project_folder);
        for (Change& change : changes) make_change(change);
        // An interrupted installation may have been ended in the middle of a verified write.
        if (!installation_finished)
            for (const BackupEntry& entry : manifest.entries) remove_interrupted_writes(entry.target_path);
        write_status(folder, status_restored);
    } catch (const std::exception& failure) {
        const std::wstring failures = undo_changes(changes);
        if (failures.empty())
            throw_operation_error(error_text(failure) + messages::restore_rolled_back);
        throw_operation_error(error_text(failure) + messages::restore_rollback_failed + failures);
    }
}

}  // namespace kelvane
