// The backup manifest (manifest.txt): the record of one installation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/folders.h"
#include "foundation/work_pool.h"
#include "record/backup_layout.h"
#include "record/changes.h"
#include "record/records.h"

namespace kelvane {

// What the text of a manifest says, with every check that needs neither the disk nor the payload.
// Reading stops at the first malformed field after the header, whose failure is kept where it
// stands, for the reader to raise when it gets there: a record without a value fails before the
// checks of that record against the disk, a record with a value and a failure after them.
// The greatest sequence a manifest may record (2^53, exact in every number type a reader of the text
// may use): a greater one, or one whose successor would overflow, is damage.
inline constexpr std::uint64_t max_backup_sequence = std::uint64_t{1} << 53;

struct ManifestText {
    int version = 0;
    std::wstring editor_folder;  // absolute, as recorded
    std::string project_text;    // UTF-8 as recorded; empty without a project
    std::wstring editor_version; // empty in version 1
    bool allow_other_version = false;
    std::size_t entry_count = 0;
    std::vector<Outcome<RecordedEntry>> entries;  // up to the first malformed one
    Outcome<std::size_t> copy_count;              // from version 4
    std::vector<Outcome<RecordedCopy>> copies;
    // version 5: what the backup says of itself
    std::wstring made_by;
    std::uint64_t sequence = 0;
    std::vector<PackageVersion> packages;
    bool packages_read = false;  // the whole list of packages was there to read
    Outcome<void> rest;  // a malformed version 5 record, or "Лишние данные в манифесте." when more follows
};

// Versions 1 to 5 record the files an installation writes by their place: their first entries are
// the payload files of those builds (payload_files, record/payload_targets.h), every later entry a
// package file. How many of those a version 1 to 5 manifest records: those without a project, and the rest
// when it names one; none for version 6, which names the target of every entry.
std::size_t fixed_files_recorded(const ManifestText& parsed);

// Parses the text of manifest.txt (versions 1 to 6). Raises the refusals of the first line and the
// header ("Неизвестный формат резервной копии.", "Повреждён манифест резервной копии.", "Invalid
// UTF-8"); a later malformed field is kept in its record. Touches nothing.
ManifestText parse_manifest(std::string_view text);

// A folder recorded in the manifest: strict UTF-8, absolute, no NUL that would cut it short;
// otherwise "Повреждён манифест резервной копии.".
std::wstring recorded_folder(const std::string& text);

// Version 6 text of the manifest: the changes of the installation in the order it makes them,
// each with its target relative to its base folder, the state it found and the one it leaves (a
// file: "file", whether it existed, its saved and installed digests, the base folder "editor",
// "unity" or "project" and the target; a package copy: "package", its name, the tree digests of
// its saved and of its translated copy), then what the backup says of itself. Checks nothing.
std::string write_manifest(const BackupManifest& manifest);

// What a reader is for. A restore refuses a backup whose editor now reports another version, or
// whose recorded project is no longer a Unity project of that editor. The removal of the
// translation (the uninstall) takes the editor as it is now (updated by Unity Hub, say: what
// changed is left by the undo) and keeps a project that was moved or deleted as recorded, saying so.
// The project's own record of its part (project_part) is read where it lies, in the KelvaneBackups of
// the project that holds it, whether the Unity installation is there or not: only files of the
// project and package copies, the editor as recorded, and its package copies without saved
// packages (the Unity installation keeps those).
enum class ManifestReading { restore, removal, project_part };

struct ReadManifest {
    BackupManifest manifest;
    bool project_found = true;  // false: the recorded project is not there (removal only)
};

// Whether the reader reads the saved packages (original-packages) that a backup by an earlier build
// keeps of its copies, each where its copy is checked, or leaves them to the caller: an undo reads
// them once its lock is taken (saved_packages_check), before what it reads of the installation. A
// count of the bytes of an undo before it begins (the uninstall's) needs neither them nor what the
// saved copies hold: `sizes` leaves the saved packages out as well and takes each saved copy by its
// size with its recorded digest, reading none of it (the undo reads and checks it).
enum class SavedPackages { read, after_lock, sizes };

// Reads and validates backup_folder\manifest.txt (versions 1 to 6), after an elevated run has
// made sure that only the administrators and its own account could have written the backup
// (require_trusted_backup, backup/backup_folder.h). Nothing of it depends on the package list of
// the running build: package files and package copies are checked by their form and against what
// the backup records of itself (version 5: the packages it translated).
BackupManifest read_manifest(Folders& folders, const std::wstring& backup_folder);
ReadManifest read_manifest(Folders& folders, const std::wstring& backup_folder, ManifestReading reading,
                           SavedPackages saved = SavedPackages::read);

// The saved packages of a manifest read with SavedPackages::after_lock, for an undo to read in its
// one pass (undo_of_record, record/changes.h) and judge in the order of its copies as the reader
// judges them: the first whose tree digest is not the recorded one is refused ("Изменена резервная
// копия пакета: " + its name), one missing or reached through a link as the walk refuses it. The
// project's record keeps none.
TreesJudgedFirst saved_packages_check(const BackupManifest& manifest, const BackupLayout& layout,
                                      ManifestReading reading);

}  // namespace kelvane
