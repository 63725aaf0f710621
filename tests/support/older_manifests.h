// Manifests as older builds wrote them: the tests of reading and restoring their backups write
// these, and turn the manifest of a new installation into its older form.
#pragma once
#include <string>

#include "backup/manifest.h"
#include "record/records.h"

namespace kelvane::tests {

// The text of a version 4 or 5 manifest of `manifest`: its entries by their place (the fixed files
// of those builds first), then the package copies, and (version 5) what the backup says of itself.
std::string older_manifest_text(const BackupManifest& manifest, int version);

// The manifest of `backup_folder` written again as a build of `version` (4 or 5) wrote it, with the
// source of every package copy saved in original-packages, as those builds saved it.
void rewrite_manifest_as(const std::wstring& backup_folder, int version);

}  // namespace kelvane::tests
