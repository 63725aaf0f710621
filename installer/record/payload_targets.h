// Which payload files an installation writes: for the running build's file list, and the fixed
// files that the first entries of the manifests of older builds stand for.
#pragma once
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/payload.h"
#include "record/records.h"

namespace kelvane {

// The target of a listed payload file.
inline Target target_of(const PayloadFile& file) { return Target{file.base, file.relative_target}; }

// The listed payload files that an installation with this manifest's editor and project writes, in
// the list's order: those based in the project only when there is one.
std::vector<PayloadFile> payload_files_to_write(const BackupManifest& manifest);

// The payload files that the first entries of a manifest of versions 1 to 5 stand for, entry i for
// file i, as the builds that wrote them listed their files: the catalogue, the instruction text
// and, with a project, the editor script.
struct StoredPayloadFile {
    PayloadBase base;
    const wchar_t* relative_target;
};
inline constexpr StoredPayloadFile payload_files[] = {
    {PayloadBase::editor_folder, catalogue_target},
    {PayloadBase::unity_folder, instructions_target},
    {PayloadBase::project_folder, L"Assets\\Editor\\KelvaneMenuFix.cs"},
};
inline constexpr std::size_t payload_file_count = std::size(payload_files);
inline Target target_of(const StoredPayloadFile& file) { return Target{file.base, file.relative_target}; }

// How many of those files an installation with this manifest's editor and project wrote: those
// that do not need a project, and the rest when there is one.
std::size_t payload_files_written(const BackupManifest& manifest);

// The target of manifest entry `index` among those files, for the manifest's editor and project
// folders. "Недопустимая запись резервной копии." for an index beyond the files this manifest
// writes.
std::wstring payload_target_path(const BackupManifest& manifest, std::size_t index);

}  // namespace kelvane
