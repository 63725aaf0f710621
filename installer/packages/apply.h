// Preparing translated project-local package copies, with the untranslated package backed up.
#pragma once
#include "files/folders.h"
#include "foundation/progress.h"
#include "packages/package_list.h"
#include "record/backup_layout.h"
#include "record/records.h"

namespace kelvane {

// For every package copy request of the manifest: saves the untranslated package in the backup
// (layout.saved_package), prepares its translated copy (layout.prepared_package) and fills in both
// tree digests; `list` is the package list of the operation (read_package_list).
void apply_package_translations(Folders& folders, BackupManifest& manifest, const PackageList& list,
                                const BackupLayout& layout, const ProgressSink& progress);

}  // namespace kelvane
