// Where everything of one backup lies: the backup folder beside Editor with its manifest, status
// file and saved copies, and the project-side folder where package copies are prepared and parked.
// The names stand here once; install, restore, the manifest checks and the tests use them.
#pragma once
#include <cstddef>
#include <string>

namespace kelvane {

inline constexpr wchar_t backup_root_name[] = L"KelvaneBackups";
inline constexpr wchar_t manifest_file_name[] = L"manifest.txt";
inline constexpr wchar_t status_file_name[] = L"status.txt";
// The log of every run on the backup (its installation, restores and uninstall), added to by each.
inline constexpr wchar_t log_file_name[] = L"log.txt";
// The folder of a backup that holds the untouched copies of the packages an installation copied.
inline constexpr wchar_t saved_packages_name[] = L"original-packages";
// What the project's KelvaneBackups holds besides the package folders: it keeps them out of the
// project's version control.
inline constexpr wchar_t project_backups_ignore_name[] = L".gitignore";
// The note in a backup folder that names the project the installation writes into, written before
// its first write there.
inline constexpr wchar_t project_note_name[] = L"project.txt";

// <parent of editor_folder>\KelvaneBackups: the backup root of a Unity installation.
std::wstring backup_root(const std::wstring& editor_folder);
// <project>\KelvaneBackups.
std::wstring project_backup_root(const std::wstring& project_folder);

struct BackupLayout {
    std::wstring folder;          // <backup root>\<yyyymmdd-hhmmss>-<GUID>
    std::wstring project_folder;  // empty without a project

    std::wstring manifest() const;                             // folder\manifest.txt
    std::wstring status() const;                               // folder\status.txt
    std::wstring log() const;                                  // folder\log.txt
    std::wstring project_note() const;                         // folder\project.txt
    std::wstring saved_copy(std::size_t entry) const;          // folder\<entry>.original
    std::wstring saved_package(const std::wstring& name) const;  // folder\original-packages\<name>
    // <project>\KelvaneBackups\<the backup folder's name>: the project's own record of its part of
    // the installation (the project's entries and copies, the saved copies of its files)
    std::wstring project_record() const;
    // <project>\KelvaneBackups\Packages-<SHA-256 of the backup folder's name>
    std::wstring project_backups() const;
    std::wstring prepared_package(const std::wstring& name) const;     // ...\prepared\<name>
    std::wstring restored_package(const std::wstring& name) const;     // ...\restored\<name>
    std::wstring rolled_back_package(const std::wstring& name) const;  // ...\rolled-back\<name>
};

// The layout of the project's record of a backup's installation: the record folder in the project,
// with the same project.
BackupLayout project_record_layout(const BackupLayout& layout);

}  // namespace kelvane
