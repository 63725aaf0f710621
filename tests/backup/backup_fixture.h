// What an installation leaves behind, laid out with the program's own writers: a Unity
// installation with a fake Unity.exe, a project with an embedded package, a backup folder with
// saved copies, manifest and status, the replaced targets and a package copy moved into Packages.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backup/manifest.h"
#include "record/backup_layout.h"
#include "support/test_support.h"

namespace kelvane::tests {

// Contents of the standard files before and after the installation.
inline constexpr char old_catalogue[] = "старый ru.po\n";
inline constexpr char new_catalogue[] = "новый ru.po\n";
inline constexpr char old_instructions[] = "старая инструкция\n";
inline constexpr char new_instructions[] = "новая инструкция\n";
inline constexpr char new_editor_script[] = "новый скрипт\n";

// The package whose files get entries of their own, and the package that becomes a copy.
inline constexpr char embedded_package[] = "com.unity.burst";
inline constexpr char copied_package[] = "com.unity.timeline";

struct DemoOptions {
    bool project = true;
    bool package_files = true;    // BurstMenu.cs (replaced) and BurstLocalizationRu.cs (added)
    bool package_copy = true;     // com.unity.timeline becomes an embedded copy
    bool catalogue_existed = true;
    bool status = true;           // the installation finished and wrote status.txt
    bool committed = true;        // the targets were replaced and the copy moved into Packages
    std::wstring unity_variant = L"6000_4_4f1";  // fake Unity.exe of <build>/fixtures
    std::wstring editor_version = L"6000.4.4f1";  // the version that Unity.exe reports
    bool allow_other_version = false;
    // The manifest as this build writes it (6), or as the builds of version 5 wrote it: the tests of
    // its fields by their lines read that form.
    int manifest_version = 5;
};

// Standard files only: no project, so neither package files nor package copies.
DemoOptions without_project();

// The refusal of a restore when a file that the installation wrote changed since; the path follows.
inline constexpr wchar_t changed_file[] = L"После установки файл был изменён или удалён. Автоматическое "
                                          L"восстановление отменено, чтобы не потерять новые изменения: ";

class InstalledDemo {
public:
    explicit InstalledDemo(const DemoOptions& options = {});
    TempFolder temp;
    std::wstring unity_root;
    std::wstring editor_folder;
    std::wstring project_folder;  // empty without a project
    std::wstring backup_folder;
    BackupManifest manifest;      // as the installation built it (new contents included)
    // The whole temporary tree before the installation changed anything.
    std::vector<std::pair<std::string, std::string>> before_installation;

    // The commit of the installation, one step at a time: target i replaced, the copy moved in.
    void commit_entry(std::size_t i) const;
    void commit_copy() const;

    const std::wstring& target(std::size_t i) const { return manifest.entries.at(i).target_path; }
    std::wstring installed_copy() const;  // project\Packages\com.unity.timeline
    std::wstring prepared_copy() const;   // ...\KelvaneBackups\Packages-...\prepared\com.unity.timeline
    std::wstring parked_copy() const;     // ...\KelvaneBackups\Packages-...\restored\com.unity.timeline
    std::wstring manifest_path() const;
    BackupLayout layout() const;
};

// For snapshot_tree: leaves out the backup folders, and Assets\Editor, the folder that writing the
// editor script created (a restore removes files, never folders).
bool outside_backups(const std::string& name);

using DiskState = std::vector<std::pair<std::string, std::string>>;
// The names whose presence or content differ, one per line; empty when the states are equal.
std::string differences(const DiskState& expected, const DiskState& actual);

// A manifest field as write_manifest quotes it.
std::string quoted(const std::wstring& text);

}  // namespace kelvane::tests
