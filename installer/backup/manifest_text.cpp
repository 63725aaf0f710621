// The text of manifest.txt: its writer and its parser, which checks everything that needs neither
// the disk nor the payload. They take its list of changes kind by kind; the line of each kind is
// written and read beside the kind (record/changes.h).
#include "backup/manifest.h"

#include <algorithm>
#include <utility>
#include <string_view>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "record/changes.h"
#include "record/manifest_fields.h"
#include "record/payload_targets.h"

namespace kelvane {

namespace {

constexpr char version_prefix[] = "KELVANE-BACKUP-";
constexpr int newest_version = 6;

[[noreturn]] void refuse(const wchar_t* message) { throw_operation_error(message); }


// Keeps the failure `message` in the record where reading stopped; the parse ends there.
template <typename Record>
ManifestText& malformed(ManifestText& parsed, Outcome<Record>& record, const wchar_t* message)
{
    mark_malformed(record, message);
    return parsed;
}

int manifest_version(std::string_view first_line)
{
    for (int version = 1; version <= newest_version; ++version)
        if (first_line == version_prefix + std::to_string(version)) return version;
    return 0;
}

// The entries of versions 1 to 5, the targets of the first ones from their place among the fixed
// files; false when one is malformed.
bool read_positional_entries(FieldReader& fields, ManifestText& parsed)
{
    for (std::size_t i = 0; i < parsed.entry_count; ++i) {
        Outcome<RecordedEntry>& entry = parsed.entries.emplace_back();
        RecordedEntry fields_read;
        if (!read_file_states(fields, fields_read)) {
            malformed(parsed, entry, messages::backup_entry_damaged);
            return false;
        }
        if (parsed.version >= 3 && !fields.quoted(fields_read.package_path)) {
            malformed(parsed, entry, messages::backup_path_damaged);
            return false;
        }
        if (i < payload_file_count && !fields_read.package_path.empty()) {
            malformed(parsed, entry, messages::standard_file_path_damaged);
            return false;
        }
        fields_read.target = i < payload_file_count ? target_of(payload_files[i])
                                                    : package_file_target(fields_read.package_path);
        if (!take_file_change(entry, fields_read)) return false;
    }
    return true;
}

// One package copy: its name, the tree digests of its source and its translated copy and, from
// version 6, the place of its source; a package named once and with no file entries inside it;
// false when it is malformed.
bool read_copy(FieldReader& fields, ManifestText& parsed)
{
    Outcome<RecordedCopy>& copy = parsed.copies.emplace_back();
    RecordedCopy fields_read;
    const bool copy_read = read_package_change(fields, parsed.version, fields_read);
    const bool repeated =
        std::any_of(parsed.copies.begin(), parsed.copies.end() - 1, [&](const Outcome<RecordedCopy>& other) {
            return other.value->package_name == fields_read.package_name;
        });
    if (!copy_read || repeated) {
        malformed(parsed, copy, messages::unknown_package_copy);
        return false;
    }
    copy.value = fields_read;
    const std::string inside = fields_read.package_name + "/";
    for (const Outcome<RecordedEntry>& entry : parsed.entries)
        if (entry.value->package_path.compare(0, inside.size(), inside) == 0) {
            malformed(parsed, copy, messages::overlapping_backup_entries);
            return false;
        }
    return true;
}

// The changes of version 6, the files before the package copies; entry_count and copy_count are
// how many of each were read. False when one is malformed.
bool read_changes(FieldReader& fields, ManifestText& parsed)
{
    const std::size_t count = parsed.entry_count;
    parsed.entry_count = 0;
    parsed.copy_count.value = 0;
    for (std::size_t c = 0; c < count; ++c) {
        std::string kind;
        if (!fields.word(kind) || (kind != file_change_word && kind != package_change_word) ||
            (kind == file_change_word && !parsed.copies.empty())) {
            malformed(parsed, parsed.rest, messages::manifest_damaged);
            return false;
        }
        if (kind == package_change_word) {
            parsed.copy_count.value = *parsed.copy_count.value + 1;
            if (!read_copy(fields, parsed)) return false;
            continue;
        }
        ++parsed.entry_count;
        if (!read_file_change(fields, parsed.entries.emplace_back())) return false;
    }
    return true;
}

}  // namespace

// A folder recorded in the manifest: strict UTF-8, absolute, no NUL that would cut it short.
std::wstring recorded_folder(const std::string& text)
{
    const std::wstring folder = field_text(text);
    if (folder.find(L'\0') != std::wstring::npos || !is_absolute_path(folder))
        refuse(messages::manifest_damaged);
    return folder;
}

std::string write_manifest(const BackupManifest& manifest)
{
    std::string text = version_prefix + std::to_string(newest_version) + "\n";
    for (const std::wstring* field : {&manifest.editor_folder, &manifest.project_folder, &manifest.editor_version}) {
        append_quoted(text, wide_to_utf8(*field));
        text += '\n';
    }
    text += manifest.allow_other_version ? "1\n" : "0\n";
    text += std::to_string(manifest.entries.size() + manifest.package_copies.size()) + "\n";
    for (const BackupEntry& entry : manifest.entries) append_file_change(text, entry);
    for (const PackageCopyRequest& copy : manifest.package_copies) append_package_change(text, copy);
    append_quoted(text, wide_to_utf8(manifest.made_by));
    text += '\n' + std::to_string(manifest.sequence) + "\n" + std::to_string(manifest.packages.size()) + "\n";
    for (const PackageVersion& package : manifest.packages) {
        append_quoted(text, package.name);
        text += ' ';
        append_quoted(text, package.version);
        text += '\n';
    }
    return text;
}

std::size_t fixed_files_recorded(const ManifestText& parsed)
{
    if (parsed.version >= 6) return 0;
    return parsed.project_text.empty() ? payload_file_count - 1 : payload_file_count;
}

ManifestText parse_manifest(std::string_view text)
{
    const size_t line_end = text.find('\n');
    std::string_view first_line = text.substr(0, line_end);
    if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
    ManifestText parsed;
    parsed.version = manifest_version(first_line);
    if (parsed.version == 0) refuse(messages::unknown_backup_format);
    FieldReader fields(line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1));

    std::string editor_text;
    bool read = fields.quoted(editor_text) && fields.quoted(parsed.project_text);
    if (read && parsed.version >= 2) {
        std::string version_text;
        read = fields.quoted(version_text) && fields.flag(parsed.allow_other_version);
        if (read) parsed.editor_version = field_text(version_text);
    }
    read = read && fields.count(parsed.entry_count);
    const std::size_t least = parsed.version >= 6 ? 1 : 2;
    if (!read || parsed.entry_count < least || (parsed.version <= 2 && parsed.entry_count > 3))
        refuse(messages::manifest_damaged);
    parsed.editor_folder = recorded_folder(editor_text);

    // From here on the first malformed field is kept in its record, not raised: the reader raises it
    // when it reaches that place, after the checks against the disk of what comes before.
    if (parsed.version >= 6) {
        if (!read_changes(fields, parsed)) return parsed;
    } else {
        if (!read_positional_entries(fields, parsed)) return parsed;
        if (parsed.version >= 4) {
            std::size_t copy_count = 0;
            if (!fields.count(copy_count))
                return malformed(parsed, parsed.copy_count, messages::package_copy_list_damaged);
            parsed.copy_count.value = copy_count;
            for (std::size_t c = 0; c < copy_count; ++c)
                if (!read_copy(fields, parsed)) return parsed;
        }
    }
    if (parsed.version >= 5) {
        std::string made_by;
        std::size_t sequence = 0;
        std::size_t package_count = 0;
        if (!(fields.quoted(made_by) && fields.count(sequence) && sequence <= max_backup_sequence &&
              fields.count(package_count)))
            return malformed(parsed, parsed.rest, messages::manifest_damaged);
        parsed.made_by = utf8_to_wide(made_by);
        parsed.sequence = sequence;
        for (std::size_t p = 0; p < package_count; ++p) {
            PackageVersion package;
            if (!(fields.quoted(package.name) && fields.quoted(package.version)))
                return malformed(parsed, parsed.rest, messages::manifest_damaged);
            parsed.packages.push_back(std::move(package));
        }
        parsed.packages_read = true;
    }
    std::string extra;
    if (fields.word(extra)) return malformed(parsed, parsed.rest, messages::extra_manifest_data);
    return parsed;
}

}  // namespace kelvane
