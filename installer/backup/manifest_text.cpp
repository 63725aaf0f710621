// The text of manifest.txt: its writer and its parser, which checks everything that needs neither
// the disk nor the payload.
#include "backup/manifest.h"

#include <algorithm>
#include <utility>
#include <limits>
#include <string_view>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "record/payload_targets.h"

namespace kelvane {

namespace {

constexpr char version_prefix[] = "KELVANE-BACKUP-";
constexpr int newest_version = 6;

// The words of the base folders in a version 6 manifest.
constexpr std::pair<TargetBase, const char*> base_words[] = {
    {TargetBase::editor_folder, "editor"},
    {TargetBase::unity_folder, "unity"},
    {TargetBase::project_folder, "project"},
};

const char* base_word(TargetBase base)
{
    for (const auto& [known, word] : base_words)
        if (known == base) return word;
    return "";
}

bool base_of_word(const std::string& word, TargetBase& base)
{
    for (const auto& [known, text] : base_words)
        if (word == text) {
            base = known;
            return true;
        }
    return false;
}

constexpr char file_change_word[] = "file";
constexpr char package_change_word[] = "package";

void append_quoted(std::string& out, std::string_view field)
{
    out += '"';
    for (const char c : field) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

bool is_field_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The fields after the first line, taken one after another; any run of whitespace separates two.
// Every read answers whether a well-formed field was there.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool word(std::string& out)
    {
        skip_separators();
        if (position_ == text_.size()) return false;
        const size_t start = position_;
        while (position_ < text_.size() && !is_field_separator(text_[position_])) ++position_;
        out.assign(text_.substr(start, position_ - start));
        return true;
    }

    // A field in double quotes with backslash escapes; one without a leading quote is a word.
    // The closing quote must end the field: a quote followed directly by more bytes is malformed.
    bool quoted(std::string& out)
    {
        skip_separators();
        if (position_ == text_.size()) return false;
        if (text_[position_] != '"') return word(out);
        ++position_;
        out.clear();
        for (;;) {
            if (position_ == text_.size()) return false;
            const char c = text_[position_++];
            if (c == '"') break;
            if (c == '\\') {
                if (position_ == text_.size()) return false;
                out += text_[position_++];
            } else {
                out += c;
            }
        }
        return position_ == text_.size() || is_field_separator(text_[position_]);
    }

    bool flag(bool& out)
    {
        std::string text;
        if (!word(text) || (text != "0" && text != "1")) return false;
        out = text == "1";
        return true;
    }

    // Unsigned decimal without sign or leading zeros, as the writer produces it.
    bool count(std::size_t& out)
    {
        std::string text;
        if (!word(text) || (text.size() > 1 && text[0] == '0')) return false;
        std::size_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return false;
            const std::size_t digit = static_cast<std::size_t>(c - '0');
            if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return false;
            value = value * 10 + digit;
        }
        out = value;
        return true;
    }

private:
    void skip_separators()
    {
        while (position_ < text_.size() && is_field_separator(text_[position_])) ++position_;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

[[noreturn]] void refuse(const wchar_t* message) { throw_operation_error(message); }


// Keeps the failure `message` in the record where reading stopped; the parse ends there.
template <typename Record>
ManifestText& malformed(ManifestText& parsed, Record& record, const wchar_t* message)
{
    record.failure = std::make_exception_ptr(OperationError(wide_to_utf8(message)));
    return parsed;
}

int manifest_version(std::string_view first_line)
{
    for (int version = 1; version <= newest_version; ++version)
        if (first_line == version_prefix + std::to_string(version)) return version;
    return 0;
}

// A text field of the manifest, strict UTF-8; a field that is not is damage of the manifest.
std::wstring field_text(const std::string& text)
{
    try {
        return utf8_to_wide(text);
    } catch (const OperationError&) {
        refuse(messages::manifest_not_utf8);
    }
}

// The states of an entry: whether the file existed, its saved and its installed digest; false when
// they are not all there.
bool read_states(FieldReader& fields, RecordedEntry& entry)
{
    return fields.flag(entry.existed) && fields.quoted(entry.saved_digest) && fields.quoted(entry.installed_digest);
}

// Takes an entry whose fields were read into the list, checking its states; false (the failure kept
// in the entry) when they are malformed.
bool take_entry(ManifestText& parsed, Outcome<RecordedEntry>& entry, const RecordedEntry& fields_read)
{
    entry.value = fields_read;
    const wchar_t* damage = !fields_read.existed && !fields_read.saved_digest.empty() ? messages::absent_mark_damaged
                            : fields_read.installed_digest.size() != 64                 ? messages::installed_digest_damaged
                                                                                         : nullptr;
    if (damage != nullptr) malformed(parsed, entry, damage);
    return damage == nullptr;
}

// The entries of versions 1 to 5, the targets of the first ones from their place among the fixed
// files; false when one is malformed.
bool read_positional_entries(FieldReader& fields, ManifestText& parsed)
{
    for (std::size_t i = 0; i < parsed.entry_count; ++i) {
        Outcome<RecordedEntry>& entry = parsed.entries.emplace_back();
        RecordedEntry fields_read;
        if (!read_states(fields, fields_read)) {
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
        if (!take_entry(parsed, entry, fields_read)) return false;
    }
    return true;
}

// The place a package copy was made from (version 6): its base folder and its path there.
bool read_copy_source(FieldReader& fields, RecordedCopy& copy)
{
    std::string base;
    std::string relative;
    if (!fields.word(base) || !base_of_word(base, copy.source.base) || !fields.quoted(relative)) return false;
    copy.source.relative = field_text(relative);
    return !copy.source.relative.empty();
}

// One package copy: its name, the tree digests of its source and its translated copy and, from
// version 6, the place of its source; a package named once and with no file entries inside it;
// false when it is malformed.
bool read_copy(FieldReader& fields, ManifestText& parsed)
{
    Outcome<RecordedCopy>& copy = parsed.copies.emplace_back();
    RecordedCopy fields_read;
    const bool copy_read = fields.quoted(fields_read.package_name) && fields.word(fields_read.source_tree_digest) &&
                           fields.word(fields_read.translated_tree_digest) &&
                           (parsed.version < 6 || read_copy_source(fields, fields_read));
    const bool repeated =
        std::any_of(parsed.copies.begin(), parsed.copies.end() - 1, [&](const Outcome<RecordedCopy>& other) {
            return other.value->package_name == fields_read.package_name;
        });
    if (!copy_read || fields_read.translated_tree_digest.size() != 64 || repeated) {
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
        Outcome<RecordedEntry>& entry = parsed.entries.emplace_back();
        RecordedEntry fields_read;
        if (!read_states(fields, fields_read)) {
            malformed(parsed, entry, messages::backup_entry_damaged);
            return false;
        }
        std::string base;
        std::string relative;
        if (!fields.word(base) || !base_of_word(base, fields_read.target.base) || !fields.quoted(relative)) {
            malformed(parsed, entry, messages::backup_path_damaged);
            return false;
        }
        fields_read.target.relative = field_text(relative);
        fields_read.package_path = package_path_of(fields_read.target);
        if (!take_entry(parsed, entry, fields_read)) return false;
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
    for (const BackupEntry& entry : manifest.entries) {
        text += std::string(file_change_word) + (entry.existed ? " 1 " : " 0 ");
        append_quoted(text, entry.saved_digest);
        text += ' ';
        append_quoted(text, entry.installed_digest);
        text += std::string(" ") + base_word(entry.target.base) + ' ';
        append_quoted(text, wide_to_utf8(entry.target.relative));
        text += '\n';
    }
    for (const PackageCopyRequest& copy : manifest.package_copies) {
        text += std::string(package_change_word) + ' ';
        append_quoted(text, copy.package_name);
        text += ' ' + copy.source_tree_digest + ' ' + copy.translated_tree_digest + ' ' + base_word(copy.source.base) + ' ';
        append_quoted(text, wide_to_utf8(copy.source.relative));
        text += '\n';
    }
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
