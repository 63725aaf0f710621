// The payload files of an installation and where each goes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "foundation/payload.h"
#include "record/records.h"

namespace kelvane {

inline constexpr wchar_t instructions_file_name[] = L"Инструкция-Кельвейн.txt";

// The folder a payload file's target is relative to.
enum class PayloadBase {
    editor_folder,  // the Editor folder
    unity_folder,   // the Unity installation's root, beside Editor
    project_folder, // the project root; the file is written only when there is a project
};

struct PayloadFile {
    std::uint16_t resource;
    PayloadBase base;
    const wchar_t* relative_target;
};

// In the order of the first entries of every manifest: entry i is payload file i.
inline constexpr PayloadFile payload_files[] = {
    {catalogue_resource, PayloadBase::editor_folder, L"Data\\Localization\\ru.po"},
    {instructions_resource, PayloadBase::unity_folder, instructions_file_name},
    {editor_script_resource, PayloadBase::project_folder, L"Assets\\Editor\\KelvaneMenuFix.cs"},
};
inline constexpr std::size_t payload_file_count = std::size(payload_files);

// How many payload files an installation with this manifest's editor and project writes: those
// that do not need a project, and the rest when there is one.
std::size_t payload_files_written(const BackupManifest& manifest);

// The target of payload file `index` for the manifest's editor and project folders.
// "Недопустимая запись резервной копии." for an index beyond the files this manifest writes.
std::wstring payload_target_path(const BackupManifest& manifest, std::size_t index);

}  // namespace kelvane
