// Where Unity Hub keeps editors and which projects it lists, from the Hub's own settings: the
// places the folder pickers open at. Only reads; a setting that is missing or damaged counts as
// not given.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "files/folders.h"

namespace kelvane {

// The value of an environment variable; empty when it is not set.
std::wstring environment_value(const wchar_t* name);

// The machine-wide editors folder that Unity's settings name ("machineWideSecondaryInstallLocation"
// of %ProgramData%\Unity\config\services-config.json), in canonical form; nothing when the file is
// missing, unreadable or malformed, or names no absolute folder.
std::optional<std::wstring> machine_wide_editors_folder(Folders& folders);

// The Hub's custom install location kept below a user's roaming application data folder (the JSON
// text of UnityHub\secondaryInstallPath.json), in canonical form; nothing as above.
std::optional<std::wstring> hub_install_location(Folders& folders, const std::wstring& roaming_folder);

// The folder the Hub installs editors into: the user's custom install location (the JSON text of
// %APPDATA%\UnityHub\secondaryInstallPath.json), else the machine-wide one
// ("machineWideSecondaryInstallLocation" of %ProgramData%\Unity\config\services-config.json), when
// it names an existing folder; else %ProgramFiles%\Unity\Hub\Editor when it exists; empty otherwise.
std::wstring hub_editor_folder();

// The project folders the Hub lists (%APPDATA%\UnityHub\projects-v1.json, "data": each entry's
// "path" and "version") that were made with the editor version and exist, sorted by their keys.
std::vector<std::wstring> hub_projects(const std::wstring& editor_version);

}  // namespace kelvane
