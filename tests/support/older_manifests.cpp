#include "support/older_manifests.h"

#include "foundation/text.h"
#include "record/backup_layout.h"
#include "support/test_support.h"

namespace kelvane::tests {

namespace {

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
    std::string text = "KELVANE-BACKUP-" + std::to_string(version) + "\n";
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
    if (version < 5) return text;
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

void rewrite_manifest_as(const std::wstring& backup_folder, int version)
{
    const std::wstring path = backup_folder + L"\\manifest.txt";
    const ManifestText parsed = parse_manifest(read_file(path));
    BackupManifest manifest;
    manifest.editor_folder = parsed.editor_folder;
    manifest.project_folder = utf8_to_wide(parsed.project_text);
    manifest.editor_version = parsed.editor_version;
    manifest.allow_other_version = parsed.allow_other_version;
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
    write_file(path, older_manifest_text(manifest, version));
}

}  // namespace kelvane::tests
