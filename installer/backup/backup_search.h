// Finding the backup a restore takes: a backup folder as named, or the newest backup of a finished
// installation in a backup root or of a Unity installation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/folders.h"

namespace kelvane {

// Whether the name is one that make_backup_folder gives: <yyyymmdd-hhmmss>-<GUID in registry form>.
bool is_backup_folder_name(const std::wstring& name);

// When the backup was made, from its folder's name ("yyyymmdd-hhmmss-{GUID}") as "yyyy-mm-dd hh:mm:ss";
// the folder's name itself when it has no such stamp.
std::wstring backup_date_text(const std::wstring& backup_folder);

// Whether the folder's status.txt holds exactly "installed_hash_verified\n": the installation
// finished, and nothing restored or rolled it back since. Unreadable status files raise their error.
bool is_installed_backup(Folders& folders, const std::wstring& backup_folder);

// Of the folders in root with a backup folder name (links left out), the first of
// installed_backups_newest_first. "Не найдена резервная копия
// установленного перевода: " + root when there is none (also when root does not exist).
std::wstring newest_installed_backup(Folders& folders, const std::wstring& root);

// Every backup in root whose installation finished, newest first in the order the installations
// were made: by the sequence the backups record, and where they record none (or the same), by what
// the installations found and wrote (the newer one saved what the older one installed into the same
// file); only where neither tells, by the name's time stamp.
std::vector<std::wstring> installed_backups_newest_first(Folders& folders, const std::wstring& root);

// The sequence of a new backup in root: 1 + the greatest sequence that the backups there record.
std::uint64_t next_backup_sequence(Folders& folders, const std::wstring& root);

// The backup folder that a restore of `path` takes, in canonical form:
// - a folder that holds manifest.txt: that folder;
// - a folder named KelvaneBackups: its newest installed backup;
// - a Unity installation or its Editor folder (of any version): the newest installed backup in its
//   backup root;
// - anything else: the folder itself, which the manifest reader then refuses as before.
std::wstring backup_folder_to_restore(const std::wstring& path);

}  // namespace kelvane
