/*
 * Writes manifests in the form of versions 4 and 5, so that tests have such backups to read.
 * older_manifest_text takes the lines that stay the same from write_manifest and builds the entry
 * and copy lines itself. rewrite_manifest_as parses a backup's manifest.txt, copies the package
 * sources into the backup and writes the older text over the file it read.
 */
#include "support/older_manifests.h"

#include <vector>

#include "foundation/text.h"
#include "record/backup_layout.h"
#include "support/test_support.h"

namespace kelvane::tests {

namespace {

// Puts a backslash before each quote and backslash, so a\b"c comes out as "a\\b\"c"; other
// characters, line breaks included, pass through as they are.
void append_quoted(std::string& out, const std::string& field)
{
    out += '"';
    for (const char c : field) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string older_manifest_text(const BackupManifest& manifest, int version)
{
    // the header fields and what the backup says of itself stand as this build writes them; the
    // changes between them are what the older versions wrote in their own form
    std::vector<std::string> lines;
    // Each line is kept with its newline. The text has to end with one: otherwise find gives npos,
    // and npos + 1 wraps to 0 and starts the loop over.
    const std::string current = write_manifest(manifest);
    for (std::size_t start = 0; start < current.size();) {
        const std::size_t end = current.find('\n', start);
        lines.push_back(current.substr(start, end - start + 1));
        start = end + 1;
    }
    std::string text = "KELVANE-BACKUP-" + std::to_string(version) + "\n";
    for (std::size_t line = 1; line <= 4; ++line) text += lines[line];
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
    if (version < 5) return text;
    // An index into the current text, not the one built here: six lines plus one for each entry
    // and copy come before it, so with 2 entries and 1 copy it is 9.
    const std::size_t self_description = 6 + manifest.entries.size() + manifest.package_copies.size();
    for (std::size_t line = self_description; line < lines.size(); ++line) text += lines[line];
    return text;
}

void rewrite_manifest_as(const std::wstring& backup_folder, int version)
{
    const std::wstring path = backup_folder + L"\\manifest.txt";
    const ManifestText parsed = parse_manifest(read_file(path));
    BackupManifest manifest;
    manifest.editor_folder = parsed.editor_folder;
    manifest.project_folder = utf8_to_wide(parsed.project_text);
    manifest.editor_version = parsed.editor_version;
    manifest.allow_other_version = parsed.allow_other_version;
    // The value of each entry and copy is taken as present, so this is for manifests that parse
    // whole.
    for (const Outcome<RecordedEntry>& recorded : parsed.entries) {
        BackupEntry entry;
        entry.existed = recorded.value->existed;
        entry.saved_digest = recorded.value->saved_digest;
        entry.installed_digest = recorded.value->installed_digest;
        entry.package_path = recorded.value->package_path;
        manifest.entries.push_back(entry);
    }
    // those builds saved the source of every package copy in the backup's original-packages
    for (const Outcome<RecordedCopy>& copy : parsed.copies) {
        manifest.package_copies.push_back(PackageCopyRequest{copy.value->package_name, copy.value->source_tree_digest,
                                                             copy.value->translated_tree_digest, {}, {}, {}});
        if (!copy.value->source.relative.empty())
            copy_tree(target_path_in(manifest, copy.value->source),
                      BackupLayout{backup_folder, {}}.saved_package(utf8_to_wide(copy.value->package_name)));
    }
    manifest.made_by = parsed.made_by;
    manifest.sequence = parsed.sequence;
    manifest.packages = parsed.packages;
    // Replaces the file read above once the copies are in place; if a copy throws, the manifest
    // stays as it was.
    write_file(path, older_manifest_text(manifest, version));
}

}  // namespace kelvane::tests
