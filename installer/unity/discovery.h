// Discovery of the Unity installations the installer can serve.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "files/operation_context.h"

namespace kelvane {

// Editor folders found under Program Files, on fixed drives, in the machine-wide editors folder of
// Unity's settings (machineWideSecondaryInstallLocation in
// %ProgramData%\Unity\config\services-config.json), in the Hub's install location of the running user (secondaryInstallPath.json
// in %APPDATA%\UnityHub) and, when elevated, of every user profile on the machine, and through the
// uninstall registry, sorted by path comparison and without duplicates. Settings that are missing,
// unreadable or malformed are passed over. Never fails.
std::vector<std::wstring> run_discover(bool allow_other_version, const OperationContext& context = quiet_context());

// The key name of the program's own entry in Settings → Apps for a Unity folder: "Kelvane-" + the
// first 16 hexadecimal digits of the SHA-256 of the UTF-8 bytes of its path in lower case: the path
// the file system gives for the opened folder, in normal form, or the path as given for a folder
// that cannot be opened (one that is gone), so that the entry is found again from the path alone.
// Discovery passes such entries over: they name a translated installation, not one of Unity's.
std::wstring apps_entry_name(const std::wstring& unity_folder);
bool is_apps_entry_name(const std::wstring& name);

// A REG_SZ value as text up to its first NUL, within `byte_limit` bytes; nothing for a value of
// another type, a missing value or one larger than the limit.
std::optional<std::wstring> read_string_value(HKEY key, const wchar_t* name, DWORD byte_limit);

}  // namespace kelvane
