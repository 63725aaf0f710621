#include "install/restore.h"

#include <optional>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/backup_search.h"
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

// The backup to undo: its manifest read and checked, and the backup folder in its place.
struct Backup {
    BackupLayout layout;
    BackupManifest manifest;
    bool project_found = true;
};

Backup read_backup(const std::wstring& backup_folder, ChangedParts changed)
{
    Folders folders;
    Backup backup;
    backup.layout.folder = canonical_absolute_path(backup_folder);
    ReadManifest read = read_manifest(folders, backup.layout.folder,
                                      changed == ChangedParts::kept ? ManifestReading::removal : ManifestReading::restore);
    backup.manifest = std::move(read.manifest);
    backup.project_found = read.project_found;
    backup.layout.project_folder = backup.manifest.project_folder;
    require_backup_folder_in_place(folders, backup.layout.folder, backup.manifest.editor_folder);
    // the restore ends by writing the status file: a folder or device in its place is refused now
    const EntryKind status = entry_kind(folders, backup.layout.status());
    if (status != EntryKind::missing && status != EntryKind::regular_file)
        throw_operation_error(messages::status_not_a_file + backup.layout.status());
    return backup;
}

// What a file holds now, as an entry whose saved state it is; `digest` is the digest of `content`.
BackupEntry snapshot_entry(const std::wstring& path, Bytes content, std::string digest)
{
    BackupEntry snapshot;
    snapshot.target_path = path;
    snapshot.existed = true;
    snapshot.saved_digest = std::move(digest);
    snapshot.saved_content = std::move(content);
    return snapshot;
}

// How the undo of one backup treats what it finds.
struct UndoRules {
    // the installation or its last undo was interrupted: what holds its saved state is done
    bool partly_done = false;
    ChangedParts changed = ChangedParts::refused;
};

// What the undo does with one entry: restore it (with the snapshot of what it holds now), nothing
// (it holds its saved state), or leave it, for `kept.reason`.
struct EntryCheck {
    std::optional<BackupEntry> snapshot;
    KeptItem kept;
};

// The file of a manifest entry must still be what the installation wrote; the result is the
// snapshot of it. Where some changes may never have been made or already been undone, a file that
// has its saved state (or is still absent) has nothing to undo. Otherwise the file is refused, or
// kept as it is when the rules say so.
EntryCheck check_entry(Folders& folders, const BackupEntry& entry, const UndoRules& rules)
{
    const EntryKind kind = entry_kind(folders, entry.target_path);
    const bool may_be_done = rules.partly_done || rules.changed == ChangedParts::kept;
    if (kind == EntryKind::regular_file) {
        Bytes content = read_single_link_file(folders, entry.target_path);
        const std::string digest = sha256_hex(content);
        if (digest == entry.installed_digest) return {snapshot_entry(entry.target_path, std::move(content), digest), {}};
        if (may_be_done && entry.existed && digest == entry.saved_digest) return {};
    } else if (may_be_done && !entry.existed && kind == EntryKind::missing) {
        return {};
    }
    if (rules.changed == ChangedParts::kept)
        return {std::nullopt,
                {kind == EntryKind::missing ? messages::kept_file_missing : messages::kept_file_changed, entry.target_path}};
    throw_operation_error(messages::changed_since_install + entry.target_path);
}

// The entries to restore and, in the same order, their snapshots for the rollback; the files left
// as they are. The files are read and checked on the pool; the first refusal in manifest order is
// raised. The entries of a project that is no longer there are left out.
struct PendingEntries {
    std::vector<const BackupEntry*> entries;
    std::vector<BackupEntry> snapshots;
    std::vector<KeptItem> kept;
};

// Whether an entry is a file of the project.
bool lies_in_project(const BackupEntry& entry) { return entry.target.base == TargetBase::project_folder; }

PendingEntries pending_entries(Folders& folders, const Backup& backup, const UndoRules& rules)
{
    const BackupManifest& manifest = backup.manifest;
    const auto reachable = [&](std::size_t i) { return backup.project_found || !lies_in_project(manifest.entries[i]); };
    std::vector<EntryCheck> checked = map_indices<EntryCheck>(manifest.entries.size(), [&](std::size_t i) {
        return reachable(i) ? check_entry(folders, manifest.entries[i], rules) : EntryCheck{};
    });
    PendingEntries pending;
    if (!backup.project_found) pending.kept.push_back({messages::kept_project_missing, manifest.project_folder});
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        if (checked[i].kept.reason != nullptr) pending.kept.push_back(std::move(checked[i].kept));
        if (!checked[i].snapshot) continue;
        pending.entries.push_back(&manifest.entries[i]);
        pending.snapshots.push_back(std::move(*checked[i].snapshot));
    }
    return pending;
}

// The installed package copies moved out of Packages into the project's "restored" folder, each
// after its tree digest is confirmed, and checked there after the last move; the copies are
// digested side by side and each result counts where its copy is checked. Where some changes may
// never have been made or already been undone, a copy missing from Packages while it waits in "prepared" (never moved in) or lies in "restored"
// (already moved out) has nothing to undo. A copy that changed is refused, or kept.
std::vector<Change> package_moves_out(Folders& folders, const Backup& backup, const UndoRules& rules,
                                      std::vector<KeptItem>& kept)
{
    const BackupManifest& manifest = backup.manifest;
    std::vector<Change> moves;
    if (manifest.package_copies.empty() || !backup.project_found) return moves;
    require_plain_path(folders, backup.layout.project_backups());
    std::vector<std::wstring> installed_folders;
    for (const PackageCopyRequest& copy : manifest.package_copies)
        installed_folders.push_back(embedded_package_folder(manifest.project_folder, copy.package_name));
    std::vector<Outcome<std::string>> installed_digests = tree_digests(folders, installed_folders);
    const bool may_be_done = rules.partly_done || rules.changed == ChangedParts::kept;
    std::vector<MovedPackage> moved;
    for (std::size_t c = 0; c < manifest.package_copies.size(); ++c) {
        const PackageCopyRequest& copy = manifest.package_copies[c];
        const std::wstring name = utf8_to_wide(copy.package_name);
        const std::wstring& installed = installed_folders[c];
        const std::wstring parked = backup.layout.restored_package(name);
        if (may_be_done && entry_kind(folders, installed) == EntryKind::missing &&
            (entry_kind(folders, backup.layout.prepared_package(name)) == EntryKind::directory ||
             entry_kind(folders, parked) == EntryKind::directory))
            continue;
        const bool unchanged = installed_digests[c].value && *installed_digests[c].value == copy.translated_tree_digest;
        if (!unchanged && rules.changed == ChangedParts::kept) {
            kept.push_back({messages::kept_package_changed, name});
            continue;
        }
        if (installed_digests[c].get() != copy.translated_tree_digest)
            throw_operation_error(messages::package_changed_since_install + name);
        moves.push_back(package_move_out(name, installed, parked));
        moved.push_back({name, parked, copy.translated_tree_digest});
    }
    if (!moved.empty())
        moves.push_back(moved_packages_check(folders, std::move(moved), messages::package_changed_during_restore));
    return moves;
}

}  // namespace

UndoneBackup undo_backup(const std::wstring& backup_folder, ChangedParts changed, const ProgressSink& progress)
{
    report_progress(progress, ProgressStep::checking);
    const Backup backup = read_backup(backup_folder, changed);
    const BackupManifest& manifest = backup.manifest;
    // From here on the Unity installation and the project are reached through held folders only.
    Operation operation(manifest.editor_folder, backup.project_found ? manifest.project_folder : std::wstring(),
                        progress);
    Folders& folders = operation.folders();

    // A backup folder without a status file belongs to an installation that was interrupted: some
    // of its changes may never have been made, and those have nothing to undo. One whose status
    // still says installed after some of it was undone belongs to an undo that was interrupted.
    const EntryKind status = entry_kind(folders, backup.layout.status());
    const UndoRules rules{status == EntryKind::missing || is_installed_backup(folders, backup.layout.folder), changed};
    PendingEntries pending = pending_entries(folders, backup, rules);

    // The package copies leave Packages first, then the files get their saved states back.
    std::vector<Change> changes = package_moves_out(folders, backup, rules, pending.kept);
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
            // An interrupted installation or undo may have been ended in the middle of a verified write.
            if (rules.partly_done)
                for (std::size_t i = 0; i < manifest.entries.size(); ++i)
                    if (backup.project_found || !lies_in_project(manifest.entries[i]))
                        remove_interrupted_writes(folders, manifest.entries[i].target_path);
            write_status(folders, backup.layout, pending.kept.empty() ? status_restored : status_restored_changes_kept);
        },
        [](const std::wstring& cause, const std::wstring& failures) {
            return failures.empty() ? cause + messages::restore_rolled_back
                                    : cause + messages::restore_rollback_failed + failures;
        });
    return UndoneBackup{backup.layout.folder, manifest.editor_folder, manifest.project_folder, std::move(pending.kept)};
}

void run_restore(const std::wstring& backup_folder, const ProgressSink& progress)
{
    undo_backup(backup_folder, ChangedParts::refused, progress);
}

}  // namespace kelvane
