// A backup folder that a user planted beside a real one, as an attacker without administrator
// rights would where the backup root lets every user add folders.
#pragma once
#include <string>
#include <string_view>

namespace kelvane::tests {

// The name of the planted folder: the greatest time stamp, so that it is the newest backup.
inline constexpr wchar_t forged_backup_name[] = L"99991231-235959-{00000000-0000-0000-0000-000000000000}";
inline constexpr char attacker_script[] = "// the attacker's editor script, run when the project opens\n";

// Plants forged_backup_name beside real_backup (an installation with a project): the real manifest
// and saved copies, with the entry of the editor script saying that the script existed and held
// attacker_script (a restore writes it into the project) or, when not script_existed, that the
// installation added it (a restore deletes the project's script); the status of a finished
// installation. Returns the planted folder.
std::wstring forge_backup_beside(const std::wstring& real_backup, bool script_existed);

}  // namespace kelvane::tests
