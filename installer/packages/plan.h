// The package translation plan of an installation.
#pragma once
#include <string>

#include "files/folders.h"
#include "packages/package_list.h"
#include "record/records.h"

namespace kelvane {

// Appends package file entries and package copy requests to the manifest and the per-package
// outcome lines to notes, from the package list of the operation (read_package_list). Writes
// nothing to disk.
void plan_package_translations(Folders& folders, BackupManifest& manifest, const PackageList& list, std::wstring& notes);

}  // namespace kelvane
