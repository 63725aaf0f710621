#include "install/status.h"

#include <algorithm>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "files/entries.h"
#include "files/reading.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "install/operation_log.h"
#include "record/backup_layout.h"
#include "unity/editor.h"

namespace kelvane {

namespace {

// A file's SHA-256, "-" when it is missing, "" when it cannot be read as a file.
std::string current_digest(Folders& folders, const std::wstring& path)
{
    try {
        switch (entry_kind(folders, path)) {
        case EntryKind::missing: return "-";
        case EntryKind::regular_file: return file_digest(folders, path);
        default: return "";
        }
    } catch (const std::exception&) {
        return "";
    }
}

// The first line of a text file without its line feed; empty when the file is missing or unreadable.
std::string first_line(Folders& folders, const std::wstring& path)
{
    try {
        if (entry_kind(folders, path) != EntryKind::regular_file) return {};
        const std::string text(as_text(read_file_bytes(folders, path)));
        return text.substr(0, text.find('\n'));
    } catch (const std::exception&) {
        return {};
    }
}

// The line that names the build that made a backup, or says that it is not known.
std::wstring build_line(const std::wstring& build)
{
    return (build.empty() ? std::wstring(messages::status_build_unknown) : messages::status_build + bounded_text(build)) +
           L"\n";
}

// Whether a backup of that status put its files back: restored or rolled back completely.
bool put_back(const std::string& status)
{
    return status == status_restored || status == status_restored_changes_kept || status == status_rolled_back;
}

// What a backup's manifest says: its project, its package copies and whether its files are in place
// (for one that put them back, that it did).
std::wstring manifest_lines(Folders& folders, const std::wstring& backup, const std::string& status,
                           ManifestReading reading)
{
    BackupManifest manifest;
    try {
        manifest = read_manifest(folders, backup, reading).manifest;
    } catch (const std::exception& failure) {
        return messages::status_manifest_unreadable + error_text(failure) + L"\n" + build_line(build_of_log(folders, backup));
    }
    std::wstring lines = manifest.project_folder.empty() ? std::wstring(messages::status_no_project)
                                                         : messages::status_project + bounded_text(manifest.project_folder);
    lines += L"\n";
    std::wstring copies;
    for (const PackageCopyRequest& copy : manifest.package_copies)
        copies += (copies.empty() ? L"" : L", ") + utf8_to_wide(copy.package_name);
    lines += (copies.empty() ? std::wstring(messages::status_no_package_copies)
                             : messages::status_package_copies + bounded_text(copies)) +
             L"\n";
    std::size_t changed = 0;
    for (const BackupEntry& entry : manifest.entries)
        if (current_digest(folders, entry.target_path) != entry.installed_digest) ++changed;
    lines += (put_back(status)  ? std::wstring(messages::status_files_put_back)
              : changed == 0    ? std::wstring(messages::status_files_in_place)
                                : messages::status_files_changed + std::to_wstring(changed)) +
             L"\n";
    // a version 5 manifest names its build; older backups may name it in their log
    return lines + build_line(manifest.made_by.empty() ? build_of_log(folders, backup) : manifest.made_by);
}

// A backup's state in words, from the first line of its status file (empty: there is none); a value
// of no known state is shown bounded, one that is not UTF-8 is named as damage of the file.
std::wstring state_line(const std::string& status, const std::wstring& status_file)
{
    if (status.empty()) return messages::status_state_missing;
    if (!is_utf8(status)) return messages::status_state_damaged + display_path(status_file);
    const std::pair<const char*, const wchar_t*> states[] = {
        {status_installed, messages::status_state_installed},
        {status_restored, messages::status_state_restored},
        {status_restored_changes_kept, messages::status_state_restored_changes_kept},
        {status_rolled_back, messages::status_state_rolled_back},
        {status_rollback_incomplete, messages::status_state_rollback_incomplete}};
    for (const auto& [value, words] : states)
        if (status == value) return words;
    return messages::status_state + bounded_text(utf8_to_wide(status));
}

std::wstring backup_lines(Folders& folders, const std::wstring& backup, ManifestReading reading)
{
    const BackupLayout layout{backup, L""};
    std::wstring lines = messages::status_backup + backup + L"\n" + messages::status_made + backup_date_text(backup) + L"\n";
    const std::string status = first_line(folders, layout.status());
    lines += state_line(status, layout.status()) + L"\n";
    lines += manifest_lines(folders, backup, status, reading);
    return lines;
}

// The backup folders of a backup root (links left out), newest first.
std::vector<std::wstring> backups_newest_first(Folders& folders, const std::wstring& root)
{
    std::vector<std::wstring> names;
    if (entry_kind(folders, root) != EntryKind::directory) return {};
    for (const FolderEntry& entry : list_folder(*open_folder(folders, root))) {
        if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            continue;
        if (is_backup_folder_name(entry.name)) names.push_back(entry.name);
    }
    std::sort(names.rbegin(), names.rend());
    std::vector<std::wstring> folders_found;
    for (const std::wstring& name : names) folders_found.push_back(append_path(root, name));
    return folders_found;
}

// The backups of a root, newest first, each with its lines; "Резервных копий нет." when there is none.
std::wstring backups_text(Folders& folders, const std::wstring& root, ManifestReading reading)
{
    const std::vector<std::wstring> backups = backups_newest_first(folders, root);
    if (backups.empty()) return messages::status_no_backups;
    std::wstring text = messages::status_backups;
    for (const std::wstring& backup : backups) text += L"\n" + backup_lines(folders, backup, reading);
    if (text.back() == L'\n') text.pop_back();
    return text;
}

}  // namespace

std::wstring run_status(const std::wstring& path, const OperationContext& context)
{
    Folders folders(context);
    EditorInstall editor;
    try {
        editor = validate_editor_folder(folders, path, true);
    } catch (const OperationError&) {
        // a project keeps the records of what installations changed in it
        const std::wstring project = canonical_absolute_path(path);
        if (entry_kind(folders, project_backup_root(project)) != EntryKind::directory) throw;
        return messages::status_project_records + project + L"\n" +
               backups_text(folders, project_backup_root(project), ManifestReading::project_part);
    }
    std::wstring text = messages::status_installation + editor.editor_folder + L"\n";
    const std::string catalogue = current_digest(folders, append_path(editor.editor_folder, catalogue_target));
    text += catalogue == sha256_hex(catalogue_payload()) ? messages::status_catalogue_this_build
            : catalogue == "-"                                        ? messages::status_catalogue_missing
                                                                      : messages::status_catalogue_other;
    text += L"\n";
    return text + backups_text(folders, backup_root(editor.editor_folder), ManifestReading::restore);
}

}  // namespace kelvane
