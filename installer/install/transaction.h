// The install transaction.
#pragma once
#include <string>

namespace kelvane {

// Process-wide options, fixed before an operation starts (command line or dialogue).
struct InstallSettings {
    bool allow_other_version = false;
    bool install_packages = false;
};
InstallSettings& install_settings();

// Installs the payload (and on request the package translations) with a new backup folder;
// returns that folder. notes receives the package plan's outcome lines.
std::wstring run_install(const std::wstring& editor_path, const std::wstring& project_path, std::wstring& notes);

}  // namespace kelvane
