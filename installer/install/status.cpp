#include "install/status.h"

#include <algorithm>
#include <iterator>
#include <optional>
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
#include "install/unrecorded.h"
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

// The text of a file; nothing when it is missing or unreadable.
std::optional<std::string> file_text(Folders& folders, const std::wstring& path)
{
    try {
        if (entry_kind(folders, path) != EntryKind::regular_file) return std::nullopt;
        return std::string(as_text(read_file_bytes(folders, path)));
    } catch (const std::exception&) {
        return std::nullopt;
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

// Every known value of a status file with the words of its state.
const std::pair<const char*, const wchar_t*> known_states[] = {
    {status_installed, messages::status_state_installed},
    {status_restored, messages::status_state_restored},
    {status_restored_changes_kept, messages::status_state_restored_changes_kept},
    {status_rolled_back, messages::status_state_rolled_back},
    {status_rollback_incomplete, messages::status_state_rollback_incomplete}};

// The known value that a status file's text holds as its one line; empty for any other text.
std::string known_status(const std::optional<std::string>& text)
{
    if (text)
        for (const auto& [value, words] : known_states)
            if (*text == std::string(value) + "\n") return value;
    return {};
}

// A backup's state in words, from the text of its status file (nothing: there is none). A known
// value is its state; a text that is not UTF-8, or not one line (empty, a line twice, a known value
// without its line feed), is named as damage of the file; another value is shown bounded.
std::wstring state_line(const std::optional<std::string>& text, const std::wstring& status_file)
{
    if (!text) return messages::status_state_missing;
    if (!is_utf8(*text)) return messages::status_state_damaged + display_path(status_file);
    const std::string known = known_status(text);
    for (const auto& [value, words] : known_states)
        if (known == value) return words;
    const std::size_t end = text->find('\n');
    const std::string line = text->substr(0, end);
    const bool one_line = !line.empty() && (end == std::string::npos || end + 1 == text->size());
    const bool known_line = std::any_of(std::begin(known_states), std::end(known_states),
                                        [&](const auto& state) { return line == state.first; });
    if (!one_line || known_line) return messages::status_state_not_one_line + display_path(status_file);
    return messages::status_state + bounded_text(utf8_to_wide(line));
}

std::wstring backup_lines(Folders& folders, const std::wstring& backup, ManifestReading reading)
{
    const BackupLayout layout{backup, L""};
    std::wstring lines = messages::status_backup + backup + L"\n" + messages::status_made + backup_date_text(backup) + L"\n";
    const std::optional<std::string> status = file_text(folders, layout.status());
    lines += state_line(status, layout.status()) + L"\n";
    lines += manifest_lines(folders, backup, known_status(status), reading);
    return lines;
}

// The files of this build's translation in place that no record of a finished installation
// records, a line each, and what the uninstall and the install do with them; nothing when there is
// none.
std::wstring unrecorded_lines(Folders& folders, const std::wstring& editor_folder)
{
    const std::vector<FileInPlace> files = unrecorded_files(folders, editor_folder);
    if (files.empty()) return {};
    std::wstring lines = messages::status_without_record;
    for (const FileInPlace& file : files) lines += L"  " + file.path + L"\n";
    lines += messages::status_without_record_advice;
    return lines + L"\n";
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
    text += L"\n" + unrecorded_lines(folders, editor.editor_folder);
    return text + backups_text(folders, backup_root(editor.editor_folder), ManifestReading::restore);
}

}  // namespace kelvane
