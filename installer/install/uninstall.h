// The uninstall: every finished installation into one Unity installation undone, newest first.
#pragma once
#include <string>
#include <vector>

#include "files/operation_context.h"
#include "install/interrupted.h"
#include "install/restore.h"

namespace kelvane {

struct UninstallResult {
    std::wstring editor_folder;
    std::vector<UndoneBackup> undone;  // in the order they were undone, newest first
    // The backups of the administrators' backup root that another account could have written,
    // passed over (backup/backup_search.h passed_over_backups); they neither count nor block.
    std::vector<std::wstring> passed_over;
    // What installations that were ended before their status file left, finished first.
    std::vector<FinishedInterruption> finished;
    // Empty when every finished installation was undone. Otherwise the message of the failure that
    // stopped the uninstall (that backup's undo was rolled back) ...
    std::wstring failure;
    // ... and the backups still installed, the one that failed first.
    std::vector<std::wstring> left;
    // No finished installation is left: also when there was none to begin with.
    bool nothing_installed_left() const { return failure.empty(); }
    // The Unity folder was gone altogether: only its entry in Settings → Apps is left to remove.
    std::wstring gone_unity_folder;
    // With the Unity folder gone: the projects its installations changed that still hold their part
    // (an installed record in their KelvaneBackups), for the uninstall of each project.
    std::vector<std::wstring> projects_left;
    // The uninstall of a project from its own records (the path was a project): that project.
    std::wstring project_folder;
    // The Unity folder: of the validated Editor folder, or the one that is gone; none for a project.
    std::wstring unity_folder() const;
};

// Takes out every installation into the Unity installation of `unity_path` (the installation or
// its Editor folder, of any version) whose backup's status is installed_hash_verified, newest first,
// each as a restore undoes it, except that what no longer holds what that installation wrote
// (a file replaced or deleted, a changed package copy, a project that was moved or deleted) is left
// as it is and named, and that backup ends as restored_changed_files_kept. A failure of an undo
// stops here and is reported in the result; a refused folder is thrown. A Unity folder that is gone
// altogether while its entry in Settings → Apps is still there is no failure: nothing but the entry
// is left (settle_apps_entry removes it). A path that is a project with a KelvaneBackups folder
// rather than a Unity installation has the part of every finished installation into it undone from
// the project's own records, newest first, the same way, whether the Unity installation is there,
// moved or gone.
UninstallResult run_uninstall(const std::wstring& unity_path, const OperationContext& context = quiet_context());

}  // namespace kelvane
