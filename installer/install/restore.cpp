#include "install/restore.h"

#include <optional>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/manifest.h"
#include "files/entries.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/run_log.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"
#include "install/transaction.h"
#include "packages/project_packages.h"
#include "record/backup_layout.h"
#include "record/changes.h"

namespace kelvane {

namespace {

// The backup to restore: its manifest read and checked, and the backup folder in its place.
struct Backup {
    BackupLayout layout;
    BackupManifest manifest;
};

Backup read_backup(const std::wstring& backup_folder)
{
    Folders folders;
    Backup backup;
    backup.layout.folder = canonical_absolute_path(backup_folder);
    backup.manifest = read_manifest(folders, backup.layout.folder);
    backup.layout.project_folder = backup.manifest.project_folder;
    require_backup_folder_in_place(folders, backup.layout.folder, backup.manifest.editor_folder);
    return backup;
}

BackupEntry snapshot_entry(const std::wstring& path, Bytes content)
{
    BackupEntry snapshot;
    snapshot.target_path = path;
    snapshot.existed = true;
    snapshot.saved_digest = sha256_hex(content);
    snapshot.saved_content = std::move(content);
    return snapshot;
}

// The file of a manifest entry must still be what the installation wrote; the result is the
// snapshot of it. After an installation that never finished (no status file), a file that still
// has its saved state (or is still absent) was never touched: nothing to undo, no snapshot.
std::optional<BackupEntry> check_entry(Folders& folders, const BackupEntry& entry, bool installation_finished)
{
    const EntryKind kind = entry_kind(folders, entry.target_path);
    if (kind == EntryKind::regular_file) {
        Bytes content = read_single_link_file(folders, entry.target_path);
        const std::string digest = sha256_hex(content);
        if (digest == entry.installed_digest) return snapshot_entry(entry.target_path, std::move(content));
        if (!installation_finished && entry.existed && digest == entry.saved_digest) return std::nullopt;
    } else if (!installation_finished && !entry.existed && kind == EntryKind::missing) {
        return std::nullopt;
    }
    throw_operation_error(messages::changed_since_install + entry.target_path);
}

// The entries to restore and, in the same order, their snapshots for the rollback. The files are
// read and checked on the pool; the first refusal in manifest order is raised.
struct PendingEntries {
    std::vector<const BackupEntry*> entries;
    std::vector<BackupEntry> snapshots;
};

PendingEntries pending_entries(Folders& folders, const BackupManifest& manifest, bool installation_finished)
{
    std::vector<std::optional<BackupEntry>> checked = map_indices<std::optional<BackupEntry>>(
        manifest.entries.size(),
        [&](std::size_t i) { return check_entry(folders, manifest.entries[i], installation_finished); });
    PendingEntries pending;
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        if (!checked[i]) continue;
        pending.entries.push_back(&manifest.entries[i]);
        pending.snapshots.push_back(std::move(*checked[i]));
    }
    return pending;
}

// The installed package copies moved out of Packages into the project's "restored" folder, each
// after its tree digest is confirmed; the copies are digested side by side and each result counts
// where its copy is checked. After an unfinished installation, a copy still waiting in "prepared"
// never moved in.
std::vector<Change> package_moves_out(Folders& folders, const Backup& backup, bool installation_finished)
{
    const BackupManifest& manifest = backup.manifest;
    std::vector<Change> moves;
    if (manifest.package_copies.empty()) return moves;
    require_plain_path(folders, backup.layout.project_backups());
    std::vector<Outcome<std::string>> installed_digests =
        outcomes_of<std::string>(manifest.package_copies.size(), [&](std::size_t c) {
            return tree_digest(folders, embedded_package_folder(manifest.project_folder, manifest.package_copies[c].package_name));
        });
    for (std::size_t c = 0; c < manifest.package_copies.size(); ++c) {
        const PackageCopyRequest& copy = manifest.package_copies[c];
        const std::wstring name = utf8_to_wide(copy.package_name);
        const std::wstring installed = embedded_package_folder(manifest.project_folder, copy.package_name);
        if (!installation_finished && entry_kind(folders, installed) == EntryKind::missing &&
            entry_kind(folders, backup.layout.prepared_package(name)) == EntryKind::directory)
            continue;
        if (installed_digests[c].get() != copy.translated_tree_digest)
            throw_operation_error(messages::package_changed_since_install + name);
        moves.push_back(package_move_out(name, installed, backup.layout.restored_package(name), copy.translated_tree_digest));
    }
    return moves;
}

}  // namespace

void run_restore(const std::wstring& backup_folder, const ProgressSink& progress)
{
    report_progress(progress, ProgressStep::checking);
    const Backup backup = read_backup(backup_folder);
    const BackupManifest& manifest = backup.manifest;
    // From here on the Unity installation and the project are reached through held folders only.
    Operation operation(manifest.editor_folder, manifest.project_folder, progress);
    Folders& folders = operation.folders();

    // A backup folder without a status file belongs to an installation that was interrupted: some
    // of its changes may never have been made, and those have nothing to undo.
    const bool installation_finished = entry_kind(folders, backup.layout.status()) != EntryKind::missing;
    const PendingEntries pending = pending_entries(folders, manifest, installation_finished);

    // The package copies leave Packages first, then the files get their saved states back.
    std::vector<Change> changes = package_moves_out(folders, backup, installation_finished);
    if (!changes.empty())
        changes.insert(changes.begin(),
                       Change{KeptStep{[&] { create_project_backup_root(folders, manifest.project_folder); }}});
    for (std::size_t i = 0; i < pending.entries.size(); ++i)
        changes.push_back(restore_file_change(*pending.entries[i], pending.snapshots[i]));

    // Checked: from here on the run's log belongs in the backup folder (a refused restore leaves it as it was).
    log_event(messages::log_checked_backup + backup_folder);
    log_backup_folder(backup_folder);
    commit_or_roll_back(
        operation, changes,
        [&] {
            // An interrupted installation may have been ended in the middle of a verified write.
            if (!installation_finished)
                for (const BackupEntry& entry : manifest.entries) remove_interrupted_writes(folders, entry.target_path);
            write_status(folders, backup.layout, status_restored);
        },
        [](const std::wstring& cause, const std::wstring& failures) {
            return failures.empty() ? cause + messages::restore_rolled_back
                                    : cause + messages::restore_rollback_failed + failures;
        });
}

}  // namespace kelvane
