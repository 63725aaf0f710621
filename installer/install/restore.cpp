#include "install/restore.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "files/entries.h"
#include "files/replace.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "install/transaction.h"
#include "packages/package_list.h"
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

Backup read_backup(const std::wstring& backup_folder, ManifestReading reading, const OperationContext& context)
{
    Folders folders(context);
    Backup backup;
    backup.layout.folder = canonical_absolute_path(backup_folder, context);
    ReadManifest read = read_manifest(folders, backup.layout.folder, reading, SavedPackages::after_lock);
    backup.manifest = std::move(read.manifest);
    backup.project_found = read.project_found;
    backup.layout.project_folder = backup.manifest.project_folder;
    // a project's record lies in the project it names: it is read there
    if (reading != ManifestReading::project_part)
        require_backup_folder_in_place(folders, backup.layout.folder, backup.manifest.editor_folder);
    require_not_restored(folders, backup.layout.folder, backup.manifest);
    // the restore ends by writing the status file: a folder or device in its place is refused now
    const EntryKind status = entry_kind(folders, backup.layout.status());
    if (status != EntryKind::missing && status != EntryKind::regular_file)
        throw_operation_error(messages::status_not_a_file + backup.layout.status());
    return backup;
}

// This build's content of each entry's target where the running image holds it: the payload file
// listed at that target, or the translated package file that the package list names with the
// entry's installed digest; nothing where the image cannot tell. An undo's snapshot of a file that
// holds those bytes is that part of the image (undo_of_record), compared byte for byte as the file
// is read: the list's translated files need not be hashed against it here.
std::vector<std::optional<std::string_view>> payloads_of(const BackupManifest& record)
{
    std::vector<std::optional<std::string_view>> payloads(record.entries.size());
    try {
        const std::vector<PayloadFile> files = read_payload_files();
        for (std::size_t i = 0; i < record.entries.size(); ++i)
            for (const PayloadFile& file : files)
                if (record.entries[i].package_path.empty() && record.entries[i].target.base == file.base &&
                    record.entries[i].target.relative == file.relative_target)
                    payloads[i] = payload_view(file.resource);
    } catch (const std::exception&) {
        // the files are then kept as they are read
    }
    if (std::all_of(record.entries.begin(), record.entries.end(),
                    [](const BackupEntry& entry) { return entry.package_path.empty(); }))
        return payloads;
    try {
        // the lines read up to a failure of the parse, if any
        const UncheckedPackageList read = read_unchecked_package_list();
        const PackageList& list = read.list;
        for (std::size_t i = 0; i < record.entries.size(); ++i) {
            const BackupEntry& entry = record.entries[i];
            if (entry.package_path.empty()) continue;
            const PackageRecord* package = find_package_record(list, entry.package_path.substr(0, entry.package_path.find('/')));
            if (package == nullptr) continue;
            for (const PackageFileRecord& file : package->files)
                if (file.translated_sha256 == entry.installed_digest && package_file_key(*package, file) == entry.package_path)
                    payloads[i] = payload_view(static_cast<std::uint16_t>(file.resource_id));
        }
    } catch (const std::exception&) {
        // the package files are then kept as they are read
    }
    return payloads;
}

// The undo of a record read by `reading`: the whole installation from its backup, or the project's
// part from the project's record.
UndoneBackup undo_record(const std::wstring& backup_folder, ManifestReading reading, ChangedParts changed,
                         const OperationContext& context)
{
    report_progress(context.progress, ProgressStep::checking);
    const Backup backup = read_backup(backup_folder, reading, context);
    const BackupManifest& manifest = backup.manifest;
    const bool project_part = reading == ManifestReading::project_part;
    // From here on the Unity installation and the project are reached through held folders only.
    Operation operation(project_part ? std::wstring() : manifest.editor_folder,
                        backup.project_found ? manifest.project_folder : std::wstring(), context);
    Folders& folders = operation.folders();

    // A backup folder without a status file belongs to an installation that was interrupted: some
    // of its changes may never have been made, and those have nothing to undo. One whose status
    // still says installed after some of it was undone belongs to an undo that was interrupted.
    const EntryKind status = entry_kind(folders, backup.layout.status());
    const UndoRules rules{status == EntryKind::missing || is_installed_backup(folders, backup.layout.folder), changed,
                          backup.project_found};
    // what the undo reads once its lock is taken, in one pass: the saved packages, judged first,
    // then the installed files and copies
    RecordUndo undo =
        undo_of_record(folders, manifest, backup.layout, rules, payloads_of(manifest),
                       saved_packages_check(manifest, backup.layout, reading));
    std::vector<Change>& changes = undo.changes;
    if (!changes.empty() && std::holds_alternative<MovePackage>(changes.front().step))
        changes.insert(changes.begin(),
                       Change{KeptStep{[&] { create_project_backup_root(folders, manifest.project_folder); }}});

    // Checked: from here on the run's log belongs in the backup folder (a refused restore leaves it as it was).
    log_event(context, messages::log_checked_backup + backup_folder);
    log_backup_folder(context, backup_folder);
    PreparedCopies prepared;
    commit_or_roll_back(
        operation, changes,
        [&] {
            // An interrupted installation or undo may have been ended in the middle of a verified write.
            if (rules.partly_done)
                for (std::size_t i = 0; i < manifest.entries.size(); ++i)
                    if (backup.project_found || !lies_in_project(manifest.entries[i]))
                        remove_interrupted_writes(folders, manifest.entries[i].target_path);
            if (backup.project_found) {
                prepared = remove_prepared_copies(folders, manifest, backup.layout);
                for (const std::wstring& line : project_part_lines(prepared.removed, prepared.left)) log_event(context, line);
            }
            const char* status = undo.kept.empty() ? status_restored : status_restored_changes_kept;
            // the project's record of its part says so too, before the backup, whose status ends the undo
            const BackupLayout record = project_record_layout(backup.layout);
            if (!project_part && backup.project_found && !manifest.project_folder.empty() &&
                entry_kind(folders, record.manifest()) == EntryKind::regular_file)
                write_status(folders, record, status);
            write_status(folders, backup.layout, status);
        },
        [](const std::wstring& cause, const std::wstring& failures) {
            return failures.empty() ? cause + messages::restore_rolled_back
                                    : cause + messages::restore_rollback_failed + failures;
        });
    return UndoneBackup{backup.layout.folder, manifest.editor_folder, manifest.project_folder, std::move(undo.kept),
                        project_part, std::move(prepared.removed), std::move(prepared.left)};
}

// Whether a backup folder is a project's record of its part of an installation: it lies in the
// KelvaneBackups folder of a Unity project, and no Editor folder stands beside that.
bool is_project_record(const std::wstring& backup_folder, const OperationContext& context)
{
    Folders folders(context);
    const std::wstring root = parent_path(canonical_absolute_path(backup_folder));
    const std::wstring holder = parent_path(root);
    return _wcsicmp(last_component(root).c_str(), backup_root_name) == 0 &&
           entry_kind(folders, append_path(holder, L"Editor")) == EntryKind::missing &&
           entry_kind(folders, append_path(holder, L"ProjectSettings")) == EntryKind::directory;
}

}  // namespace

std::vector<std::wstring> project_part_lines(const std::vector<std::wstring>& removed,
                                             const std::vector<std::wstring>& left)
{
    std::vector<std::wstring> lines;
    for (const std::wstring& folder : removed) lines.push_back(messages::interrupted_project_part_removed + folder);
    for (const std::wstring& copy : left) lines.push_back(messages::interrupted_prepared_copy_left + copy);
    return lines;
}

UndoneBackup undo_backup(const std::wstring& backup_folder, ChangedParts changed, const OperationContext& context)
{
    return undo_record(backup_folder, changed == ChangedParts::kept ? ManifestReading::removal : ManifestReading::restore,
                       changed, context);
}

UndoneBackup undo_project_record(const std::wstring& record_folder, ChangedParts changed,
                                 const OperationContext& context)
{
    return undo_record(record_folder, ManifestReading::project_part, changed, context);
}

UndoneBackup run_restore(const std::wstring& backup_folder, const OperationContext& context)
{
    if (is_project_record(backup_folder, context)) return undo_project_record(backup_folder, ChangedParts::refused, context);
    return undo_backup(backup_folder, ChangedParts::refused, context);
}

}  // namespace kelvane
