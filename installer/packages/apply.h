// Preparing translated project-local package copies from their sources, which stay as they are.
#pragma once
#include "files/folders.h"
#include "foundation/progress.h"
#include "packages/package_list.h"
#include "record/backup_layout.h"
#include "record/records.h"

namespace kelvane {

// For every package copy request of the manifest: prepares its translated copy
// (layout.prepared_package) straight from its source folder, fills in the tree digests of the
// source and of the copy and the copy's identity; `list` is the package list of the operation
// (read_package_list).
void apply_package_translations(Folders& folders, BackupManifest& manifest, const PackageList& list,
                                const BackupLayout& layout, const ProgressSink& progress);

}  // namespace kelvane
