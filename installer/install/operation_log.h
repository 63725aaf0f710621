// Where the log of a run goes: log.txt in the backup folder of its installation, restore or
// uninstall, and the file of "--log"; both are added to, never replaced.
#pragma once
#include <string>

#include "files/folders.h"
#include "foundation/run_log.h"

namespace kelvane {

// Adds the lines of the run's log to the log.txt of each backup folder it worked in and to log_file
// (when not empty; created with its folders); one that cannot be written does not keep the others
// from it. Raises the first failure. Written through the calls of the run's `context`.
void write_run_log(const RunLog& log, const std::wstring& log_file, const OperationContext& context);

// The version of the build that wrote the first version line of a backup's log.txt; empty when
// there is none.
std::wstring build_of_log(Folders& folders, const std::wstring& backup_folder);

}  // namespace kelvane
