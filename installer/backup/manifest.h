// The backup manifest (manifest.txt): the record of one installation.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "record/records.h"

namespace kelvane {

inline constexpr char manifest_file_name[] = "manifest.txt";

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

enum class ManifestPart { entry, copy_count, copy, end };

// The first malformed field after the header and where it stands: at the start of entry or copy
// `index`, or after that record's checks against the disk (`after_checks`).
struct ManifestFault {
    std::wstring message;  // empty: every field is well formed
    ManifestPart part = ManifestPart::end;
    std::size_t index = 0;
    bool after_checks = false;
};

// What the text of a manifest says, with every check that needs neither the disk nor the payload.
struct ManifestText {
    int version = 0;
    std::wstring editor_folder;  // absolute, as recorded
    std::string project_text;    // UTF-8 as recorded; empty without a project
    std::wstring editor_version; // empty in version 1
    bool allow_other_version = false;
    std::size_t entry_count = 0;
    std::vector<RecordedEntry> entries;  // those read before the fault
    std::size_t copy_count = 0;
    std::vector<RecordedCopy> copies;
    ManifestFault fault;
};

// Parses the text of manifest.txt (versions 1 to 4). Raises the refusals of the first line and the
// header ("Неизвестный формат резервной копии.", "Повреждён манифест резервной копии.", "Invalid
// UTF-8"); a later malformed field is recorded in `fault`. Touches nothing.
ManifestText parse_manifest(std::string_view text);

// Version 4 text of the manifest; checks nothing.
std::string write_manifest(const BackupManifest& manifest);
// Reads and validates backup_folder\manifest.txt (versions 1 to 4).
BackupManifest read_manifest(const std::wstring& backup_folder);

}  // namespace kelvane
