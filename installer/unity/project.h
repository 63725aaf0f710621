// A Unity project: folder shape and ProjectVersion.txt against the chosen editor version.
#pragma once
#include <string>

#include "files/folders.h"

namespace kelvane {

struct UnityProject {
    std::wstring project_folder;  // canonical project root
    std::wstring editor_version;  // the editor version cut before its first "_"
};

UnityProject validate_project_folder(Folders& folders, const std::wstring& path, const std::wstring& editor_version);

}  // namespace kelvane
