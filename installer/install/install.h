// The install transaction.
#pragma once
#include <string>

#include "files/operation_context.h"

namespace kelvane {

// What an installation is asked to do (the command line or the dialogue).
struct InstallRequest {
    std::wstring editor_path;   // the Unity installation or its Editor folder
    std::wstring project_path;  // empty: no project
    bool allow_other_version = false;
    bool install_packages = false;
};

struct InstallResult {
    std::wstring editor_folder;  // the validated Editor folder
    std::wstring backup_folder;  // empty when nothing was changed
    std::wstring notes;          // the package plan's outcome lines, then the files recorded as found
    // every target already held exactly what this build writes: no backup, no change
    bool already_installed = false;
};

// Installs the payload (and on request the package translations) with a new backup folder; over an
// older build's translation it stacks, so that undoing both goes back to the editor as it was.
// When every target already holds what this build writes, it makes no backup and changes nothing,
// unless some of those files have no record of the installation that put them there
// (install/unrecorded.h): then its backup records each of them as a file it added, without writing
// it again, and the result names them.
InstallResult run_install(const InstallRequest& request, const OperationContext& context = quiet_context());

}  // namespace kelvane
