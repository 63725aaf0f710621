// Where Unity Hub keeps editors and which projects it lists, from the Hub's own settings: the
// places the folder pickers open at. Only reads; a setting that is missing or damaged counts as
// not given.
#pragma once
#include <string>
#include <vector>

namespace kelvane {

// The folder the Hub installs editors into: the user's custom install location (the JSON text of
// %APPDATA%\UnityHub\secondaryInstallPath.json), else the machine-wide one
// ("machineWideSecondaryInstallLocation" of %ProgramData%\Unity\config\services-config.json), when
// it names an existing folder; else %ProgramFiles%\Unity\Hub\Editor when it exists; empty otherwise.
std::wstring hub_editor_folder();

// The project folders the Hub lists (%APPDATA%\UnityHub\projects-v1.json, "data": each entry's
// "path" and "version") that were made with the editor version and exist, sorted by their keys.
std::vector<std::wstring> hub_projects(const std::wstring& editor_version);

}  // namespace kelvane
