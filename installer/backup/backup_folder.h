// The backup folder beside Editor, its status file and the project-side package backup folder.
#pragma once
#include <string>

namespace kelvane {

inline constexpr char status_installed[] = "installed_hash_verified";
inline constexpr char status_rolled_back[] = "rolled_back_hash_verified";
inline constexpr char status_rollback_incomplete[] = "rollback_incomplete";
inline constexpr char status_restored[] = "restored_hash_verified";

inline constexpr wchar_t status_file_name[] = L"status.txt";
inline constexpr wchar_t backup_root_name[] = L"KelvaneBackups";

// <parent of editor_folder>\KelvaneBackups: the backup root of a Unity installation.
std::wstring backup_root(const std::wstring& editor_folder);
// Creates <backup root>\<yyyymmdd-hhmmss>-<GUID> and returns it.
std::wstring make_backup_folder(const std::wstring& editor_folder);
// A restore writes its saved copies into the files of the editor that its manifest names, so it
// takes a backup folder only from the place the installation made it in: directly in
// backup_root(editor_folder), compared as the same folder on disk. Anywhere else (a
// crafted folder in Downloads): "Резервная копия восстанавливается только из папки KelvaneBackups
// рядом с Editor той установки Unity, для которой она создана: " + that folder.
void require_backup_folder_in_place(const std::wstring& backup_folder, const std::wstring& editor_folder);
// Writes status.txt: the value and a line feed.
void write_status(const std::wstring& backup_folder, const char* value);
// <project>\KelvaneBackups\Packages-<SHA-256 of the backup folder's name>; creates nothing.
std::wstring project_backup_folder(const std::wstring& project_folder, const std::wstring& backup_folder);
// Creates <project>\KelvaneBackups when it does not exist yet, with a .gitignore holding "*\n" that
// keeps the parked package copies out of the project's version control. Like the backups, the
// folder and the file stay: no manifest names them and nothing removes them.
void create_project_backup_root(const std::wstring& project_folder);

}  // namespace kelvane
