// The backup folder beside Editor, its status file and the project's KelvaneBackups folder.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "files/folders.h"
#include "record/backup_layout.h"
#include "record/records.h"

namespace kelvane {

inline constexpr char status_installed[] = "installed_hash_verified";
inline constexpr char status_rolled_back[] = "rolled_back_hash_verified";
inline constexpr char status_rollback_incomplete[] = "rollback_incomplete";
inline constexpr char status_restored[] = "restored_hash_verified";
// An undo that left what another program or the user changed since the installation.
inline constexpr char status_restored_changes_kept[] = "restored_changed_files_kept";

// Makes the folder (long form) that only administrators change (administrators_only_security,
// files/security.h), or gives one that exists but cannot be trusted (another owner, or others may
// change it) that owner and those permissions; what it holds keeps its own.
void secure_administrators_folder(Folders& folders, const std::wstring& folder);
// Creates <backup root>\<yyyymmdd-hhmmss>-<GUID> and returns it. An elevated run makes the backup
// root that only administrators change (administrators_only_security, files/security.h), and gives
// a backup root it finds but cannot trust (another owner, or others may change it: a user may have
// made it first) that owner and those permissions before it writes into it; the backup folders
// already inside keep theirs. A run that is not elevated makes the root with inherited permissions.
std::wstring make_backup_folder(Folders& folders, const std::wstring& editor_folder);
// A restore writes its saved copies into the files of the editor that its manifest names, so it
// takes a backup folder only from the place the installation made it in: directly in
// backup_root(editor_folder), compared as the same folder on disk. Anywhere else (a crafted folder
// in Downloads): "Резервная копия восстанавливается только из папки KelvaneBackups рядом с Editor
// той установки Unity, для которой она создана: " + that folder.
void require_backup_folder_in_place(Folders& folders, const std::wstring& backup_folder,
                                    const std::wstring& editor_folder);
// An elevated run writes what a backup holds into the editor and the project, so it takes a backup
// only when nobody but the administrators and its own account could have written it: the backup
// folder and every entry in it (manifest.txt, status.txt, the saved copies, original-packages and
// the package folders in that) must pass distrust_of (files/security.h). Otherwise: "Резервная
// копия могла быть изменена другим пользователем и не будет восстановлена: " + the folder, why
// (the owner or the accounts that may change it, " — " and the file or folder) and what to do.
// A run that is not elevated takes the backups of its own account as before: nothing is checked.
void require_trusted_backup(Folders& folders, const std::wstring& backup_folder);
// A local time as backup folder names carry it: "yyyymmdd-hhmmss".
std::wstring time_stamp(const SYSTEMTIME& local);
// When status.txt was last written, as time_stamp gives it; empty when that cannot be read.
std::wstring status_written_stamp(Folders& folders, const BackupLayout& layout);
// That refusal's text when an elevated run may not take the backup; nothing when it may (and in a
// run that is not elevated). Failures to read what it checks are raised.
std::optional<std::wstring> backup_distrust(Folders& folders, const std::wstring& backup_folder);
// Whether the backup root is one that only the administrators change: the run is elevated and the
// root passes distrust_of (an elevated installation made it or made it theirs). Whatever another
// account put into such a root stays untrusted for good (the root's permissions do not reach the
// folders inside that were there before), so an elevated run passes such backups over.
bool is_secured_backup_root(Folders& folders, const std::wstring& root);
// Removes the backup folder of an installation that was ended before it wrote its manifest: nothing
// was changed yet, so everything in it is the installation's own (saved copies, saved package
// trees, temporary files). Each file and folder is deleted by handle inside its held parent, never
// through a link: a link stays, and with it the folders on its way. Failures are raised.
void remove_unfinished_backup_folder(Folders& folders, const std::wstring& backup_folder);
// The project of an installation, whether it makes the project's KelvaneBackups, and the package
// copies it prepares there, as its backup folder's project.txt names them: "KELVANE-PROJECT-1", the
// project folder, "root=new" or "root=found", and one package name a line, each line ending in a
// line feed (UTF-8). An installation writes it (through replace_file_verified, so flushed) before
// its first write into the project, so that what a run ended before its manifest left in the
// project is known to be that run's.
struct ProjectNote {
    std::wstring project_folder;
    bool new_project_root = false;
    std::vector<std::string> package_names;
};
void write_project_note(Folders& folders, const BackupLayout& layout, const ProjectNote& note);
// The note of the backup folder; nothing when it has none or one that is not in that form (a
// project given otherwise than canonical and absolute, a package name with other characters than
// letters, digits, '.', '-' and '_' or beginning with '.').
std::optional<ProjectNote> read_project_note(Folders& folders, const std::wstring& backup_folder);
// Removes what an installation ended before its manifest (its backup folder holds no manifest) left
// in the project its note names, only what is proven to be that run's: when the project's record of
// the backup (<project>\KelvaneBackups\<the backup folder's name>) is there, a folder that holds
// nothing (the record's files come only after the manifest) and trusted as a backup is
// (require_trusted_backup), the prepared copies of the packages the note names are removed as
// remove_unfinished_backup_folder removes a folder, then the preparation folders when that empties
// them, then the record; a record that is there otherwise leaves everything as it is. Then, when the
// note says the run made the project's KelvaneBackups, that folder goes when it holds nothing but
// the .gitignore the run wrote ("*\n") and the temporary files of its write. Returns the folders
// removed; none when nothing was proven. Failures to remove are raised.
std::vector<std::wstring> remove_unfinished_project_part(Folders& folders, const std::wstring& backup_folder,
                                                         const ProjectNote& note);
// What an installation that ended before moving every prepared package copy into Packages (killed,
// or rolled back) left in the project's package folder of its backup.
struct PreparedCopies {
    std::vector<std::wstring> removed;  // each copy removed, then "prepared" and the package folder if emptied
    std::vector<std::wstring> left;     // each copy that is not proven to be the installation's
};
// Removes each prepared copy of a package of `manifest` that is still there, only when it is proven
// to be the installation's: its tree digest is the one the manifest records for the translated copy
// (a walk refuses links, so such a copy holds none); it goes as remove_unfinished_backup_folder
// removes a folder. Then the preparation folder, and the project's package folder of the backup,
// when that leaves them empty. A copy that does not match, or cannot be read or removed, is left.
// Nothing is raised.
PreparedCopies remove_prepared_copies(Folders& folders, const BackupManifest& manifest, const BackupLayout& layout);
// Writes status.txt: the value and a line feed.
void write_status(Folders& folders, const BackupLayout& layout, const char* value);
// Creates the project's record of an installation (layout.project_record()), after the project's
// KelvaneBackups (create_project_backup_root). An elevated run makes it as it makes the backup root,
// so that only the administrators may change it: an elevated uninstall of the project trusts it by
// the same rules as the backups beside Editor (require_trusted_backup).
void make_project_record(Folders& folders, const BackupLayout& layout);
// Creates <project>\KelvaneBackups when it does not exist yet, with a .gitignore holding "*\n" that
// keeps the parked package copies out of the project's version control. Like the backups, the
// folder and the file stay: no manifest names them, and only the removal of what an installation
// ended before its manifest left (remove_unfinished_project_part) takes them away, when that run made
// them and nothing else is in the folder.
void create_project_backup_root(Folders& folders, const std::wstring& project_folder);

}  // namespace kelvane
