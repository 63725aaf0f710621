// Preparing translated project-local package copies, with the untranslated package backed up.
#pragma once
#include <string>

#include "backup/manifest.h"

namespace kelvane {

void apply_package_translations(BackupManifest& manifest, const std::wstring& backup_folder);

}  // namespace kelvane
