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
    // Files of this build's translation that were in place with no record of their installation
    // (unrecorded_files, install/unrecorded.h) once every record was undone: those that held byte for
    // byte what this build writes, removed; the payload's other targets that hold something else, left.
    std::vector<std::wstring> removed_without_record;
    std::vector<std::wstring> kept_differing;
    // The backups whose status.txt tells no state (has_damaged_status): never undone from.
    std::vector<std::wstring> damaged;
    // Projects that still hold files of this build's translation with no record left to undo them.
    std::vector<std::wstring> projects_without_record;
    // No finished installation is left, nor a project translated without a record: also when there
    // was none to begin with.
    bool nothing_installed_left() const { return failure.empty() && projects_without_record.empty(); }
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
// Once every backup beside Editor is undone, what is left without a record (its backup deleted, or
// its status damaged) is taken out as far as it can be: the projects that the Apps entry or a
// damaged backup names have each installed record of their own whose backup beside Editor is gone
// or damaged undone from it; the files of this build's payload in the Unity installation that hold
// byte for byte what it writes are removed (their undo, on a failure, writes them back), and its
// other payload targets that hold something else are named; a project still holding this build's
// files with no record left is named, and the uninstall ends with 1 while it is left. A damaged
// backup is named and never undone from.
UninstallResult run_uninstall(const std::wstring& unity_path, const OperationContext& context = quiet_context());

}  // namespace kelvane
