// Where the log of a run goes: log.txt in the backup folder of its installation, restore or
// uninstall, and the file of "--log"; both are added to, never replaced.
#pragma once
#include <string>

#include "files/folders.h"
#include "foundation/run_log.h"

namespace kelvane {

// Adds the lines of the run's log to its backup folder's log.txt (when the run has a backup
// folder) and to log_file (when not empty; created with its folders). Raises the failure of either.
void write_run_log(const RunLog& log, const std::wstring& log_file);

// The version of the build that wrote the first version line of a backup's log.txt; empty when
// there is none.
std::wstring build_of_log(Folders& folders, const std::wstring& backup_folder);

}  // namespace kelvane
