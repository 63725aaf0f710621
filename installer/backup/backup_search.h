// Finding the backup a restore takes: a backup folder as named, or the newest backup of a finished
// installation in a backup root or of a Unity installation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/folders.h"
#include "record/records.h"

namespace kelvane {

// Whether the name is one that make_backup_folder gives: <yyyymmdd-hhmmss>-<GUID in registry form>.
bool is_backup_folder_name(const std::wstring& name);

// When the backup was made, from its folder's name ("yyyymmdd-hhmmss-{GUID}") as "yyyy-mm-dd hh:mm:ss";
// the folder's name itself when it has no such stamp.
std::wstring backup_date_text(const std::wstring& backup_folder);

// A time stamp of backup_folder's form ("yyyymmdd-hhmmss") as "yyyy-mm-dd hh:mm:ss"; the text
// itself when it is no such stamp.
std::wstring stamp_date_text(const std::wstring& stamp);

// What a backup restores, a line each: the editor folder, the project (when there is one) and the
// package copies it takes out of Packages (when there are any).
std::wstring backup_contents_text(const BackupManifest& manifest);

// A backup that a restore or the uninstall has put back (restored_hash_verified or
// restored_changed_files_kept) is refused before anything is changed or written: "Эта резервная
// копия уже восстановлена " + when its status was written (stamp_date_text) + "." and the backup
// described (its date and time, folder, and backup_contents_text). A status file that is not UTF-8
// tells nothing and is refused as damaged (record_not_utf8 + the file).
void require_not_restored(Folders& folders, const std::wstring& backup_folder, const BackupManifest& manifest);

// Whether the folder's status.txt holds exactly "installed_hash_verified\n": the installation
// finished, and nothing restored or rolled it back since. Unreadable status files raise their error.
bool is_installed_backup(Folders& folders, const std::wstring& backup_folder);

// Whether the folder's status.txt is there but tells no state: anything other than exactly one of
// the known values (backup/backup_folder.h) and its line feed, such as bytes that are not UTF-8, an
// empty file, the line twice or without its line feed, another word, or something that is no file
// or cannot be read. Such a backup is never undone from: it is neither installed nor interrupted.
bool has_damaged_status(Folders& folders, const std::wstring& backup_folder);

// The backup folders in root (full paths, by name) whose status is damaged (has_damaged_status),
// leaving out what an elevated run passes over.
std::vector<std::wstring> damaged_status_backups(Folders& folders, const std::wstring& root);

// Of the folders in root with a backup folder name (links left out), the first of
// installed_backups_newest_first. "Не найдена резервная копия
// установленного перевода: " + root when there is none (also when root does not exist).
std::wstring newest_installed_backup(Folders& folders, const std::wstring& root);

// The backup folders in root (full paths, sorted) that an elevated run passes over: in a secured
// root beside Editor (is_secured_backup_root, backup/backup_folder.h; not a project's, whose records
// are refused by name) every one that another account could have
// written (backup_distrust). None of them is restored, counted for the sequence or waited for; their
// status is not even read. Empty in a run that is not elevated and in a root that is not secured,
// where such a backup is refused when a restore reaches it.
std::vector<std::wstring> passed_over_backups(Folders& folders, const std::wstring& root);

// Every backup in root whose installation finished, newest first in the order the installations
// were made: by the sequence the backups record, and where they record none (or the same), by what
// the installations found and wrote (the newer one saved what the older one installed into the same
// file); only where neither tells, by the name's time stamp. The backups passed over are left out.
std::vector<std::wstring> installed_backups_newest_first(Folders& folders, const std::wstring& root);

// The backup folders in root (full paths, by name) of installations that were ended before their
// status file: no status.txt. What an elevated run does not trust (backup_distrust) is left out,
// whether the root is secured or not.
std::vector<std::wstring> interrupted_backups(Folders& folders, const std::wstring& root);

// The Unity folders that the backups in root were made in, as their manifests name them (the folder
// that held the recorded Editor folder), each once by name as Windows compares names, in the order
// of the backups' names: a Unity installation that was moved since keeps naming where it was. What
// an elevated run does not trust (backup_distrust) and manifests that cannot be read name none.
std::vector<std::wstring> recorded_unity_folders(Folders& folders, const std::wstring& root);

// Whether the folder holds manifest.txt; anything that cannot be looked at is not there.
bool holds_manifest(Folders& folders, const std::wstring& folder);

// The sequence of a new backup in root: 1 + the greatest sequence that the backups there record,
// leaving out what an elevated run does not trust (backup_distrust) and manifests that cannot be
// read. A recorded max_backup_sequence has no successor: "Повреждён манифест резервной копии: номер
// установки не оставляет места следующей: " + that manifest.
std::uint64_t next_backup_sequence(Folders& folders, const std::wstring& root);

// The backup folder that a restore of `path` takes, in canonical form:
// - a folder that holds manifest.txt: that folder;
// - a folder named KelvaneBackups: its newest installed backup;
// - a Unity installation or its Editor folder (of any version): the newest installed backup in its
//   backup root;
// - anything else: the folder itself, which the manifest reader then refuses as before.
std::wstring backup_folder_to_restore(const std::wstring& path, const OperationContext& context = quiet_context());

}  // namespace kelvane
