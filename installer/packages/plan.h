// The package translation plan of an installation.
#pragma once
#include <string>

#include "files/folders.h"
#include "record/records.h"

namespace kelvane {

// Appends package file entries and package copy requests to the manifest and the per-package
// outcome lines to notes. Writes nothing to disk.
void plan_package_translations(Folders& folders, BackupManifest& manifest, std::wstring& notes);

// Records in manifest.packages the version, in this build's package list, of every package that its
// entries and copies name, once each, in the order they are first named. Reads the list only when
// there is such a package.
void record_package_versions(BackupManifest& manifest);

}  // namespace kelvane
