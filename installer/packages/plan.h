// The package translation plan of an installation.
#pragma once
#include <string>

#include "files/folders.h"
#include "record/records.h"

namespace kelvane {

// Appends package file entries and package copy requests to the manifest and the per-package
// outcome lines to notes. Writes nothing to disk.
void plan_package_translations(Folders& folders, BackupManifest& manifest, std::wstring& notes);

}  // namespace kelvane
