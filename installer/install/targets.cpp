/*
 * Maps a payload's index in a backup record to its path under the manifest's folders.
 */
#include "install/targets.h"

#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

std::wstring payload_target_path(const BackupManifest& manifest, std::size_t index)
{
    switch (index) {
    case 0:
        return append_path(manifest.editor_folder, L"Data\\Localization\\ru.po");
    case 1:
        return append_path(parent_path(manifest.editor_folder), instructions_file_name);
    case 2:
        if (!manifest.project_folder.empty())
            return append_path(manifest.project_folder, L"Assets\\Editor\\KelvaneMenuFix.cs");
        // Index 2 without a project leaves the switch and ends in the same refusal as an unknown
        // index.
        break;
    default:
        break;
    }
    throw_operation_error(L"Недопустимая запись резервной копии.");
}

}  // namespace kelvane
