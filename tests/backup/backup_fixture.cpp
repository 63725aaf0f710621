#include "backup_fixture.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "backup/backup_folder.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "packages/apply.h"
#include "packages/package_list.h"
#include "packages/plan.h"
#include "record/payload_targets.h"
#include "support/older_manifests.h"

namespace kelvane::tests {

namespace {

BackupEntry entry_for(const BackupManifest& manifest, const Target& target, const Bytes* saved,
                      std::string_view new_content, std::string package_path)
{
    BackupEntry entry;
    entry.target = target;
    entry.target_path = target_path_in(manifest, target);
    entry.existed = saved != nullptr;
    if (saved != nullptr) {
        entry.saved_content = *saved;
        entry.saved_digest = sha256_hex(*saved);
    }
    entry.installed_digest = sha256_hex(new_content);
    entry.new_content = new_content;
    entry.package_path = std::move(package_path);
    return entry;
}

const PackageFileRecord& listed_file(const PackageList& list, const std::string& package, const std::wstring& path)
{
    for (const PackageRecord& record : list)
        for (const PackageFileRecord& file : record.files)
            if (record.name == package && file.relative_path == path) return file;
    throw std::runtime_error("file not in the demo package list");
}

}  // namespace

DemoOptions without_project()
{
    DemoOptions options;
    options.project = false;
    options.package_files = false;
    options.package_copy = false;
    return options;
}

bool outside_backups(const std::string& name)
{
    return name.find("KelvaneBackups/") != std::string::npos || name == "Мой проект/Assets/Editor/";
}

std::string differences(const DiskState& expected, const DiskState& actual)
{
    std::string text;
    size_t e = 0;
    size_t a = 0;
    while (e < expected.size() || a < actual.size()) {
        if (a == actual.size() || (e < expected.size() && expected[e].first < actual[a].first)) {
            text += "missing: " + expected[e++].first + "\n";
        } else if (e == expected.size() || actual[a].first < expected[e].first) {
            text += "extra: " + actual[a++].first + "\n";
        } else {
            if (expected[e].second != actual[a].second) text += "changed: " + expected[e].first + "\n";
            ++e;
            ++a;
        }
    }
    return text;
}

std::string quoted(const std::wstring& text)
{
    std::string field = "\"";
    for (const char c : wide_to_utf8(text)) {
        if (c == '"' || c == '\\') field += '\\';
        field += c;
    }
    return field + "\"";
}

InstalledDemo::InstalledDemo(const DemoOptions& options)
{
    Folders folders(tests::test_context());
    unity_root = temp / L"Unity 6000.4.4f1";
    editor_folder = append_path(unity_root, L"Editor");
    make_folder(append_path(editor_folder, L"Data\\Localization"));
    if (!CopyFileW(fake_unity_exe(options.unity_variant).c_str(), append_path(editor_folder, L"Unity.exe").c_str(),
                   TRUE))
        throw std::runtime_error("cannot copy the fake Unity.exe");
    manifest.editor_folder = editor_folder;
    manifest.editor_version = options.editor_version;
    manifest.allow_other_version = options.allow_other_version;
    if (options.project) {
        project_folder = temp / L"Мой проект";
        make_folder(append_path(project_folder, L"Assets"));
        make_folder(append_path(project_folder, L"Packages"));
        write_file(append_path(project_folder, L"ProjectSettings\\ProjectVersion.txt"),
                   "m_EditorVersion: 6000.4.4f1\nm_EditorVersionWithRevision: 6000.4.4f1 (0123456789ab)\n");
        manifest.project_folder = project_folder;
    }

    const Bytes catalogue = to_bytes(old_catalogue);
    const Bytes instructions = to_bytes(old_instructions);
    if (options.catalogue_existed) write_file(payload_target_path(manifest, 0), old_catalogue);
    write_file(payload_target_path(manifest, 1), old_instructions);
    const auto payload_target = [](std::size_t i) { return target_of(payload_files[i]); };
    manifest.entries.push_back(entry_for(manifest, payload_target(0), options.catalogue_existed ? &catalogue : nullptr,
                                         new_catalogue, ""));
    manifest.entries.push_back(entry_for(manifest, payload_target(1), &instructions, new_instructions, ""));
    if (options.project)
        manifest.entries.push_back(entry_for(manifest, payload_target(2), nullptr, new_editor_script, ""));

    if (options.package_files) {
        const std::wstring package = append_path(project_folder, L"Packages\\" + utf8_to_wide(embedded_package));
        copy_tree_verified(folders, source_path(L"demo/packages/original/" + utf8_to_wide(embedded_package)), package);
        const PackageList list = read_package_list();
        const PackageFileRecord& menu = listed_file(list, embedded_package, L"Editor/BurstMenu.cs");
        const PackageFileRecord& added = listed_file(list, embedded_package, L"Editor/BurstLocalizationRu.cs");
        const Bytes menu_before = read_file_bytes(folders, append_path(package, L"Editor\\BurstMenu.cs"));
        for (const auto& [file, saved] : {std::pair{&menu, &menu_before}, std::pair{&added, (const Bytes*)nullptr}}) {
            const std::string path = std::string(embedded_package) + "/" + wide_to_utf8(file->relative_path);
            manifest.entries.push_back(entry_for(manifest, package_file_target(path), saved,
                                                 payload_view(static_cast<std::uint16_t>(file->resource_id)), path));
        }
    }
    if (options.package_copy) {
        PackageCopyRequest copy;
        copy.package_name = copied_package;
        copy.source_folder = source_path(L"demo/packages/original/" + utf8_to_wide(copied_package));
        copy.source = Target{TargetBase::project_folder, L"Library\\PackageCache\\" + utf8_to_wide(copied_package)};
        manifest.package_copies.push_back(copy);
    }
    record_package_versions(manifest);
    before_installation = snapshot_tree(temp.path());

    // Preparation: the backup folder with the package copies, the saved copies and the manifest.
    backup_folder = make_backup_folder(folders, editor_folder);
    if (!manifest.package_copies.empty()) apply_package_translations(folders, manifest, read_package_list(), layout(), {});
    // a build that wrote version 5 saved the source of every package copy in original-packages
    if (options.manifest_version == 5)
        for (const PackageCopyRequest& copy : manifest.package_copies)
            copy_tree_verified(folders, copy.source_folder, layout().saved_package(utf8_to_wide(copy.package_name)));
    for (std::size_t i = 0; i < manifest.entries.size(); ++i)
        if (manifest.entries[i].existed)
            replace_file_verified(folders, layout().saved_copy(i), manifest.entries[i].saved_content);
    replace_file_verified(folders, manifest_path(),
                          options.manifest_version == 5 ? older_manifest_text(manifest, 5) : write_manifest(manifest));
    read_manifest(folders, backup_folder);
    // the commit opens what it needs itself: the folders of the preparation are closed
    folders.release(temp.path());
    if (!options.committed) return;

    for (std::size_t i = 0; i < manifest.entries.size(); ++i) commit_entry(i);
    if (options.package_copy) commit_copy();
    if (options.status) write_status(folders, layout(), status_installed);
}

BackupLayout InstalledDemo::layout() const { return BackupLayout{backup_folder, project_folder}; }

void InstalledDemo::commit_entry(std::size_t i) const
{
    Folders folders(tests::test_context());
    replace_file_verified(folders, manifest.entries.at(i).target_path, manifest.entries.at(i).new_content);
}

void InstalledDemo::commit_copy() const
{
    Folders folders(tests::test_context());
    move_folder(folders, prepared_copy(), installed_copy(), L"");
}

std::wstring InstalledDemo::installed_copy() const
{
    return append_path(project_folder, L"Packages\\" + utf8_to_wide(copied_package));
}

std::wstring InstalledDemo::prepared_copy() const
{
    return layout().prepared_package(utf8_to_wide(copied_package));
}

std::wstring InstalledDemo::parked_copy() const
{
    return layout().restored_package(utf8_to_wide(copied_package));
}

std::wstring InstalledDemo::manifest_path() const { return layout().manifest(); }

}  // namespace kelvane::tests
