// The restore operation.
#pragma once
#include <string>

#include "foundation/progress.h"

namespace kelvane {

// Returns every file of the backup's installation to its saved state and takes its package
// copies out of Packages, after checking that nothing changed since; rolls itself back on failure.
void run_restore(const std::wstring& backup_folder, const ProgressSink& progress = {});

}  // namespace kelvane
