// Preparing translated project-local package copies, with the untranslated package backed up.
#pragma once
#include <string>

#include "record/records.h"

namespace kelvane {

// For every package copy request of the manifest: saves the untranslated package in
// backup_folder\original-packages, prepares its translated copy in preparation_root\prepared and
// fills in both tree digests.
void apply_package_translations(BackupManifest& manifest, const std::wstring& backup_folder,
                                const std::wstring& preparation_root);

}  // namespace kelvane
