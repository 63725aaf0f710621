// The text of manifest.txt: its writer and its parser, which checks everything that needs neither
// the disk nor the payload.
#include "backup/manifest.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "record/payload_targets.h"

namespace kelvane {

namespace {

constexpr char version_prefix[] = "KELVANE-BACKUP-";
constexpr int newest_version = 5;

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

}  // namespace

// A folder recorded in the manifest: strict UTF-8, absolute, no NUL that would cut it short.
std::wstring recorded_folder(const std::string& text)
{
    const std::wstring folder = utf8_to_wide(text);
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
    text += std::to_string(manifest.entries.size()) + "\n";
    for (const BackupEntry& entry : manifest.entries) {
        text += entry.existed ? "1 " : "0 ";
        append_quoted(text, entry.saved_digest);
        text += ' ';
        append_quoted(text, entry.installed_digest);
        text += ' ';
        append_quoted(text, entry.package_path);
        text += '\n';
    }
    text += std::to_string(manifest.package_copies.size()) + "\n";
    for (const PackageCopyRequest& copy : manifest.package_copies) {
        append_quoted(text, copy.package_name);
        text += ' ' + copy.source_tree_digest + ' ' + copy.translated_tree_digest + '\n';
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
        if (read) parsed.editor_version = utf8_to_wide(version_text);
    }
    read = read && fields.count(parsed.entry_count);
    if (!read || parsed.entry_count < 2 || (parsed.version <= 2 && parsed.entry_count > 3))
        refuse(messages::manifest_damaged);
    parsed.editor_folder = recorded_folder(editor_text);

    // From here on the first malformed field is kept in its record, not raised: the reader raises it
    // when it reaches that place, after the checks against the disk of what comes before.
    for (std::size_t i = 0; i < parsed.entry_count; ++i) {
        Outcome<RecordedEntry>& entry = parsed.entries.emplace_back();
        RecordedEntry fields_read;
        if (!(fields.flag(fields_read.existed) && fields.quoted(fields_read.saved_digest) &&
              fields.quoted(fields_read.installed_digest)))
            return malformed(parsed, entry, messages::backup_entry_damaged);
        if (parsed.version >= 3 && !fields.quoted(fields_read.package_path))
            return malformed(parsed, entry, messages::backup_path_damaged);
        if (i < payload_file_count && !fields_read.package_path.empty())
            return malformed(parsed, entry, messages::standard_file_path_damaged);
        entry.value = fields_read;
        if (!fields_read.existed && !fields_read.saved_digest.empty())
            return malformed(parsed, entry, messages::absent_mark_damaged);
        if (fields_read.installed_digest.size() != 64)
            return malformed(parsed, entry, messages::installed_digest_damaged);
    }
    if (parsed.version >= 4) {
        std::size_t copy_count = 0;
        if (!fields.count(copy_count)) return malformed(parsed, parsed.copy_count, messages::package_copy_list_damaged);
        parsed.copy_count.value = copy_count;
        for (std::size_t c = 0; c < copy_count; ++c) {
            Outcome<RecordedCopy>& copy = parsed.copies.emplace_back();
            RecordedCopy fields_read;
            const bool copy_read = fields.quoted(fields_read.package_name) &&
                                   fields.word(fields_read.source_tree_digest) &&
                                   fields.word(fields_read.translated_tree_digest);
            const bool repeated = std::any_of(parsed.copies.begin(), parsed.copies.end() - 1,
                                              [&](const Outcome<RecordedCopy>& other) {
                                                  return other.value->package_name == fields_read.package_name;
                                              });
            if (!copy_read || fields_read.translated_tree_digest.size() != 64 || repeated)
                return malformed(parsed, copy, messages::unknown_package_copy);
            copy.value = fields_read;
            const std::string inside = fields_read.package_name + "/";
            for (const Outcome<RecordedEntry>& entry : parsed.entries)
                if (entry.value->package_path.compare(0, inside.size(), inside) == 0)
                    return malformed(parsed, copy, messages::overlapping_backup_entries);
        }
    }
    if (parsed.version >= 5) {
        std::string made_by;
        std::size_t sequence = 0;
        std::size_t package_count = 0;
        if (!(fields.quoted(made_by) && fields.count(sequence) && fields.count(package_count)))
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
