// The backup manifest (manifest.txt): the record of one installation.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/folders.h"
#include "foundation/work_pool.h"
#include "record/records.h"

namespace kelvane {

// One entry line as the text gives it.
struct RecordedEntry {
    bool existed = false;
    std::string saved_digest;
    std::string installed_digest;
    std::string package_path;
};

// One package copy line as the text gives it.
struct RecordedCopy {
    std::string package_name;
    std::string source_tree_digest;
    std::string translated_tree_digest;
};

// What the text of a manifest says, with every check that needs neither the disk nor the payload.
// Reading stops at the first malformed field after the header, whose failure is kept where it
// stands, for the reader to raise when it gets there: a record without a value fails before the
// checks of that record against the disk, a record with a value and a failure after them.
struct ManifestText {
    int version = 0;
    std::wstring editor_folder;  // absolute, as recorded
    std::string project_text;    // UTF-8 as recorded; empty without a project
    std::wstring editor_version; // empty in version 1
    bool allow_other_version = false;
    std::size_t entry_count = 0;
    std::vector<Outcome<RecordedEntry>> entries;  // up to the first malformed one
    Outcome<std::size_t> copy_count;              // version 4
    std::vector<Outcome<RecordedCopy>> copies;
    Outcome<void> rest;  // "Лишние данные в манифесте." when more follows
};

// Parses the text of manifest.txt (versions 1 to 4). Raises the refusals of the first line and the
// header ("Неизвестный формат резервной копии.", "Повреждён манифест резервной копии.", "Invalid
// UTF-8"); a later malformed field is kept in its record. Touches nothing.
ManifestText parse_manifest(std::string_view text);

// A folder recorded in the manifest: strict UTF-8, absolute, no NUL that would cut it short;
// otherwise "Повреждён манифест резервной копии.".
std::wstring recorded_folder(const std::string& text);

// Version 4 text of the manifest; checks nothing.
std::string write_manifest(const BackupManifest& manifest);
// Reads and validates backup_folder\manifest.txt (versions 1 to 4), after an elevated run has
// made sure that only the administrators and its own account could have written the backup
// (require_trusted_backup, backup/backup_folder.h).
BackupManifest read_manifest(Folders& folders, const std::wstring& backup_folder);

}  // namespace kelvane
