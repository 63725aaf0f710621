// The backup folder beside Editor, its status file and the project-side package backup folder.
#pragma once
#include <string>

namespace kelvane {

inline constexpr char status_installed[] = "installed_hash_verified";
inline constexpr char status_rolled_back[] = "rolled_back_hash_verified";
inline constexpr char status_rollback_incomplete[] = "rollback_incomplete";
inline constexpr char status_restored[] = "restored_hash_verified";

inline constexpr wchar_t status_file_name[] = L"status.txt";

// <parent of editor_folder>\KelvaneBackups: the folder of the backups of that editor's installations.
std::wstring editor_backups_folder(const std::wstring& editor_folder);
// Creates editor_backups_folder(editor_folder)\<yyyymmdd-hhmmss>-<GUID> and returns it.
std::wstring make_backup_folder(const std::wstring& editor_folder);
// A restore writes its saved copies into the files of the editor that its manifest names, so it
// takes a backup folder only from the place the installation made it in: directly in
// editor_backups_folder(editor_folder), compared as the same folder on disk. Anywhere else (a
// crafted folder in Downloads): "Резервная копия восстанавливается только из папки KelvaneBackups
// рядом с Editor той установки Unity, для которой она создана: " + that folder.
void require_backup_folder_in_place(const std::wstring& backup_folder, const std::wstring& editor_folder);
// Writes status.txt: the value and a line feed.
void write_status(const std::wstring& backup_folder, const char* value);
// <project>\KelvaneBackups\Packages-<SHA-256 of the backup folder's name>; creates nothing.
std::wstring project_backup_folder(const std::wstring& project_folder, const std::wstring& backup_folder);

}  // namespace kelvane
