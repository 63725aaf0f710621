// What an installation that was ended before its status file (a crash, a kill, a reboot) left in
// the backup root of its Unity installation, finished by the next installation, restore by Unity
// folder or uninstall of that installation before it does its own work.
#pragma once
#include <string>
#include <vector>

#include "files/operation_context.h"

namespace kelvane {

struct FinishedInterruption {
    std::wstring backup_folder;
    // its changes were undone, as "--restore --path <backup folder>" undoes them; otherwise it had
    // changed nothing yet (no manifest) and its folder was removed
    bool rolled_back = false;
    // removed with it: what it had left in its project (backup/backup_folder.h
    // remove_unfinished_project_part)
    std::vector<std::wstring> project_folders_removed;
    // prepared package copies of an undone one left in its project (not proven to be its own)
    std::vector<std::wstring> prepared_copies_left;
};

// Finishes every interrupted installation of the Unity installation at `path` (the installation or
// its Editor folder, of any version; for any other path nothing is done): one with a manifest is
// undone as a restore of its folder undoes it (its status becomes restored_hash_verified, its
// folder stays), one without is removed (backup/backup_folder.h remove_unfinished_backup_folder),
// after what it proved to have left in the project its note names (remove_unfinished_project_part,
// under that project's lock).
// A backup passed over (backup/backup_search.h) is left alone. The first failure is raised.
std::vector<FinishedInterruption> finish_interrupted_installations(const std::wstring& path,
                                                                   const OperationContext& context = quiet_context());

// After an installation failed before its manifest (its backup folder holds none): removes what it
// began in its project (remove_unfinished_project_part, under that project's lock) as the next run
// would, and logs each folder removed; the backup folder stays, with its log, for that run to take
// up. Nothing is raised: what cannot be removed now is left to that run.
void remove_project_part_of_failed_installation(const std::wstring& backup_folder,
                                                const OperationContext& context = quiet_context());

// One line for each, each beginning with a line feed: "Отменены изменения прерванной установки: " or
// "Удалена папка прерванной установки, которая ещё ничего не изменила: " + the backup folder, then
// "Удалена папка прерванной установки в проекте: " + each folder removed from its project, then each
// prepared copy left there (restore.h project_part_lines).
std::wstring finished_interruption_lines(const std::vector<FinishedInterruption>& finished);

}  // namespace kelvane
