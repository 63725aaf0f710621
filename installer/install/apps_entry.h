// The entry of a translated Unity installation in Settings → Apps (and Programs and Features): the
// key Kelvane-<the first 16 hexadecimal digits of the Unity folder's identity> below
// apps_uninstall_key in HKLM (machine-wide, for an elevated run) or HKCU, its uninstall
// commands running the copy of the program kept in that installation's KelvaneBackups. The identity
// is the SHA-256 of the folder's canonical path in lower case (unity/discovery.h apps_entry_name),
// so that the entry is found again from the path alone, also when the folder is gone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/folders.h"
#include "unity/discovery.h"  // apps_entry_name, the entry's key name below apps_uninstall_key

namespace kelvane {

inline constexpr wchar_t apps_uninstall_key[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr wchar_t kept_program_name[] = L"Kelvane.exe";

// <Unity folder>\KelvaneBackups\Kelvane.exe
std::wstring kept_program_path(const std::wstring& unity_folder);
// "<kept program>" --uninstall --path "<Unity folder>", with " --quiet" for the quiet one.
std::wstring uninstall_command(const std::wstring& unity_folder, bool quiet);

// Who writes the entry: the program file to keep a copy of, and whether the entry is the machine's
// (HKLM) or the running user's (HKCU).
struct AppsRegistration {
    std::wstring program_file;
    bool machine_wide = false;
};

// Keeps a copy of the program in the installation's KelvaneBackups (replaced, verified, when it
// differs) and writes (or updates) the entry: DisplayName, DisplayVersion (the program's version),
// Publisher, InstallLocation, DisplayIcon, EstimatedSize (installed_bytes in KiB, rounded up),
// NoModify and NoRepair 1, UninstallString and QuietUninstallString. A failed registry write raises
// the Windows error.
void register_in_apps(Folders& folders, const std::wstring& unity_folder, const AppsRegistration& registration,
                      std::uint64_t installed_bytes);

// Adds a project that an installation into the Unity folder changed to its entry (the value
// "KelvaneProjects", one project a line), once; the entry outlives the folder, and so the projects
// left translated can be named once the folder is gone. A failed registry write raises the Windows
// error.
void add_project_to_apps_entry(const std::wstring& unity_folder, const AppsRegistration& registration,
                               const std::wstring& project_folder);
// The projects the entry of the Unity folder names, from both hives; none without an entry.
std::vector<std::wstring> apps_entry_projects(const std::wstring& unity_folder);

// Removes the entry of the Unity folder from both hives, where it is and may be removed; true when
// one was removed.
bool remove_apps_entry(const std::wstring& unity_folder);

// The end of an uninstall: when nothing of the translation is left in the Unity folder (the folder
// is gone altogether, or none of its backups holds a finished installation), removes its entry.
// True when an entry was removed.
bool remove_apps_entry_when_nothing_left(Folders& folders, const std::wstring& unity_folder);

}  // namespace kelvane
