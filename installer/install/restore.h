// The restore operation, and the undo of one backup that it shares with the uninstall.
#pragma once
#include <string>
#include <vector>

#include "files/operation_context.h"
#include "record/changes.h"

namespace kelvane {

struct UndoneBackup {
    std::wstring backup_folder;
    std::wstring editor_folder;
    std::wstring project_folder;  // empty without a project
    std::vector<KeptItem> kept;   // empty: everything was put back (restored_hash_verified)
    // the project's own record of its part was undone: nothing changed of what the Unity folder holds
    bool project_record = false;
    // what an installation that never moved all its prepared package copies in left in the project
    // (backup/backup_folder.h remove_prepared_copies): the folders removed, the copies left
    std::vector<std::wstring> project_folders_removed;
    std::vector<std::wstring> prepared_copies_left;
};

// One line for each folder an undo removed from the project, "Удалена папка прерванной установки в
// проекте: " + the folder, then one for each prepared copy it left there,
// "Оставлена папка прерванной установки в проекте: она не совпадает с подготовленной копией пакета: "
// + the copy.
std::vector<std::wstring> project_part_lines(const std::vector<std::wstring>& removed,
                                             const std::vector<std::wstring>& left);

// Undoes the installation of one backup: takes its package copies out of Packages and returns
// every file to its saved state, each verified, after checking that everything still holds what
// the installation wrote; rolls itself back on failure. A backup whose installation was interrupted
// (no status file), or whose last undo was (status still installed_hash_verified), counts what
// already holds its saved state, and the copies already parked, as done; the prepared copies it
// never moved in go before the status is written (remove_prepared_copies), each folder removed and
// each copy left logged.
UndoneBackup undo_backup(const std::wstring& backup_folder, ChangedParts changed,
                         const OperationContext& context = quiet_context());

// Undoes the part of an installation that changed a project from the project's own record of it
// (a folder in the project's KelvaneBackups), without the Unity installation: it may be moved or
// gone. The uninstall keeps what changed since (ChangedParts::kept), a restore refuses it.
UndoneBackup undo_project_record(const std::wstring& record_folder, ChangedParts changed = ChangedParts::kept,
                                 const OperationContext& context = quiet_context());

// undo_backup with changes refused; a project's record (a backup folder in the KelvaneBackups of a
// Unity project, with no Editor folder beside it) is undone by undo_project_record, changes refused.
UndoneBackup run_restore(const std::wstring& backup_folder, const OperationContext& context = quiet_context());

}  // namespace kelvane
