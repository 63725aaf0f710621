#include "backup/manifest.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "foundation/messages.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/trees.h"
#include "foundation/work_pool.h"
#include "record/payload_targets.h"
#include "packages/package_list.h"
#include "packages/project_packages.h"
#include "unity/editor.h"
#include "unity/project.h"

namespace kelvane {

namespace {

constexpr char version_prefix[] = "KELVANE-BACKUP-";
constexpr int newest_version = 4;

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

// A folder recorded in the manifest: strict UTF-8, absolute, no NUL that would cut it short.
std::wstring recorded_folder(const std::string& text)
{
    const std::wstring folder = utf8_to_wide(text);
    if (folder.find(L'\0') != std::wstring::npos || !is_absolute_path(folder))
        refuse(messages::manifest_damaged);
    return folder;
}

// "<package>/<relative path with slashes>" -> the file record; the first record keeps a key.
std::map<std::string, const PackageFileRecord*> package_file_index(const PackageList& packages)
{
    std::map<std::string, const PackageFileRecord*> index;
    for (const PackageRecord& package : packages) {
        for (const PackageFileRecord& file : package.files) index.emplace(package_file_key(package, file), &file);
    }
    return index;
}

int manifest_version(std::string_view first_line)
{
    for (int version = 1; version <= newest_version; ++version)
        if (first_line == version_prefix + std::to_string(version)) return version;
    return 0;
}

}  // namespace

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

    // From here on the first malformed field is recorded where it stands, not raised: the reader
    // raises it when it reaches that place, after the checks against the disk of what comes before.
    const auto malformed = [&](ManifestPart part, std::size_t index, bool after_checks, const wchar_t* message) {
        parsed.fault = ManifestFault{message, part, index, after_checks};
        return parsed;
    };
    for (std::size_t i = 0; i < parsed.entry_count; ++i) {
        RecordedEntry entry;
        if (!(fields.flag(entry.existed) && fields.quoted(entry.saved_digest) && fields.quoted(entry.installed_digest)))
            return malformed(ManifestPart::entry, i, false, messages::backup_entry_damaged);
        if (parsed.version >= 3 && !fields.quoted(entry.package_path))
            return malformed(ManifestPart::entry, i, false, messages::backup_path_damaged);
        parsed.entries.push_back(entry);
        if (i < payload_file_count && !entry.package_path.empty())
            return malformed(ManifestPart::entry, i, false, messages::standard_file_path_damaged);
        if (!entry.existed && !entry.saved_digest.empty())
            return malformed(ManifestPart::entry, i, true, messages::absent_mark_damaged);
        if (entry.installed_digest.size() != 64)
            return malformed(ManifestPart::entry, i, true, messages::installed_digest_damaged);
    }
    if (parsed.version == 4) {
        if (!fields.count(parsed.copy_count))
            return malformed(ManifestPart::copy_count, 0, false, messages::package_copy_list_damaged);
        for (std::size_t c = 0; c < parsed.copy_count; ++c) {
            RecordedCopy copy;
            const bool copy_read = fields.quoted(copy.package_name) && fields.word(copy.source_tree_digest) &&
                                   fields.word(copy.translated_tree_digest);
            const bool repeated = std::any_of(parsed.copies.begin(), parsed.copies.end(), [&](const RecordedCopy& other) {
                return other.package_name == copy.package_name;
            });
            if (!copy_read || copy.translated_tree_digest.size() != 64 || repeated)
                return malformed(ManifestPart::copy, c, false, messages::unknown_package_copy);
            parsed.copies.push_back(copy);
            const std::string inside = copy.package_name + "/";
            for (const RecordedEntry& entry : parsed.entries)
                if (entry.package_path.compare(0, inside.size(), inside) == 0)
                    return malformed(ManifestPart::copy, c, true, messages::overlapping_backup_entries);
        }
    }
    std::string extra;
    if (fields.word(extra)) return malformed(ManifestPart::end, 0, false, messages::extra_manifest_data);
    return parsed;
}

namespace {

// Raises the parser's fault when it stands at this place.
void refuse_fault_at(const ManifestText& parsed, ManifestPart part, std::size_t index, bool after_checks)
{
    const ManifestFault& fault = parsed.fault;
    if (!fault.message.empty() && fault.part == part && fault.index == index && fault.after_checks == after_checks)
        throw_operation_error(fault.message);
}

// The entry i of a parsed manifest checked against the package list, the disk and its saved copy.
BackupEntry checked_entry(const RecordedEntry& recorded, std::size_t i, const BackupManifest& manifest,
                          Outcome<Bytes>& saved_copy, std::map<std::string, const PackageFileRecord*>& package_files)
{
    BackupEntry entry;
    entry.existed = recorded.existed;
    entry.saved_digest = recorded.saved_digest;
    entry.installed_digest = recorded.installed_digest;
    entry.package_path = recorded.package_path;
    if (i >= payload_file_count) {
        const auto found = package_files.find(entry.package_path);
        if (found == package_files.end()) refuse(messages::unknown_or_repeated_package_file);
        const PackageFileRecord& file = *found->second;
        const std::string probe = entry.existed ? entry.saved_digest : "-";
        if (!is_accepted_state(file, probe) ||
            (entry.installed_digest != file.translated_sha256 && !is_accepted_state(file, entry.installed_digest)))
            refuse(messages::package_file_fingerprint_unknown);
        entry.target_path = package_file_path(append_path(manifest.project_folder, L"Packages"),
                                              utf8_to_wide(entry.package_path));
        package_files.erase(found);
    } else {
        entry.target_path = payload_target_path(manifest, i);
    }
    require_plain_path(entry.target_path);
    if (entry.existed) {
        entry.saved_content = std::move(saved_copy.get());
        if (sha256_hex(entry.saved_content) != entry.saved_digest) refuse(messages::saved_copy_damaged);
    }
    return entry;
}

// A parsed manifest checked against the editor, the project, the package list and the backup
// folder, in the order of its fields; the first refusal ends it.
BackupManifest check_manifest(const ManifestText& parsed, const std::wstring& folder)
{
    BackupManifest manifest;
    manifest.allow_other_version = parsed.allow_other_version;
    manifest.editor_version = parsed.editor_version;
    // The validation reads the current version of Unity.exe.
    const EditorInstall editor = validate_editor_folder(parsed.editor_folder, manifest.allow_other_version);
    manifest.editor_folder = editor.editor_folder;
    const std::wstring& current_version = editor.editor_version;
    if (parsed.version == 1) manifest.editor_version = current_version;
    if (manifest.editor_version != current_version)
        refuse(messages::editor_version_changed);
    if (!parsed.project_text.empty())
        manifest.project_folder =
            validate_project_folder(recorded_folder(parsed.project_text), manifest.editor_version).project_folder;
    const std::size_t payload_count = payload_files_written(manifest);
    if (parsed.entry_count < payload_count || (manifest.project_folder.empty() && parsed.entry_count > payload_count))
        refuse(messages::backup_file_list_damaged);

    std::optional<PackageList> packages;
    std::map<std::string, const PackageFileRecord*> package_files;
    if (parsed.entry_count > payload_file_count) {
        packages = read_package_list();
        package_files = package_file_index(*packages);
        if (parsed.entry_count > payload_file_count + package_files.size())
            refuse(messages::too_many_backup_entries);
    }

    // The saved copies are read on the pool; a failure counts where the entry's check meets it.
    std::vector<Outcome<Bytes>> saved_copies = outcomes_of<Bytes>(parsed.entries.size(), [&](std::size_t i) {
        return parsed.entries[i].existed ? read_file_bytes(append_path(folder, std::to_wstring(i) + L".original"))
                                         : Bytes{};
    });
    for (std::size_t i = 0; i < parsed.entry_count; ++i) {
        refuse_fault_at(parsed, ManifestPart::entry, i, false);
        BackupEntry entry = checked_entry(parsed.entries[i], i, manifest, saved_copies[i], package_files);
        refuse_fault_at(parsed, ManifestPart::entry, i, true);
        manifest.entries.push_back(std::move(entry));
    }

    if (parsed.version == 4) {
        refuse_fault_at(parsed, ManifestPart::copy_count, 0, false);
        if (parsed.copy_count != 0 && !packages) packages = read_package_list();
        if (parsed.copy_count != 0 && (parsed.copy_count > packages->size() || manifest.project_folder.empty()))
            refuse(messages::package_copy_list_damaged);
        // the saved packages are digested side by side; each result counts where its copy is checked
        std::vector<Outcome<std::string>> saved_packages = outcomes_of<std::string>(parsed.copies.size(), [&](std::size_t c) {
            return tree_digest(append_path(append_path(folder, L"original-packages"), utf8_to_wide(parsed.copies[c].package_name)));
        });
        for (std::size_t c = 0; c < parsed.copy_count; ++c) {
            refuse_fault_at(parsed, ManifestPart::copy, c, false);
            const RecordedCopy& recorded = parsed.copies[c];
            if (find_package_record(*packages, recorded.package_name) == nullptr)
                refuse(messages::unknown_package_copy);
            const std::wstring name = utf8_to_wide(recorded.package_name);
            if (saved_packages[c].get() != recorded.source_tree_digest)
                throw_operation_error(messages::saved_package_changed + name);
            refuse_fault_at(parsed, ManifestPart::copy, c, true);
            manifest.package_copies.push_back(
                PackageCopyRequest{recorded.package_name, recorded.source_tree_digest, recorded.translated_tree_digest, {}});
        }
    }
    refuse_fault_at(parsed, ManifestPart::end, 0, false);
    return manifest;
}

}  // namespace

BackupManifest read_manifest(const std::wstring& backup_folder)
{
    const std::wstring folder = canonical_absolute_path(backup_folder);
    const Bytes content = read_file_bytes(append_path(folder, utf8_to_wide(manifest_file_name)));
    return check_manifest(parse_manifest(as_text(content)), folder);
}

}  // namespace kelvane
