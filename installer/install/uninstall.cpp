#include "install/uninstall.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <optional>

#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "files/folders.h"
#include "files/entries.h"
#include "files/reading.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/apps_entry.h"
#include "install/transaction.h"
#include "install/unrecorded.h"
#include "record/backup_layout.h"
#include "record/changes.h"
#include "unity/editor.h"

namespace kelvane {

namespace {

// Whether a project's KelvaneBackups holds the record of a finished installation; a project that
// cannot be looked at holds none that this run could undo.
bool holds_installed_record(Folders& folders, const std::wstring& project)
{
    try {
        const std::wstring root = project_backup_root(project);
        return entry_kind(folders, root) == EntryKind::directory && !installed_backups_newest_first(folders, root).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// Undoes each of the records `installed`, in that order, by `undo`; a failure stops there and names
// it and the records left.
template <typename Undo>
void undo_each(UninstallResult& result, const std::vector<std::wstring>& installed, const Undo& undo)
{
    for (std::size_t i = 0; i < installed.size(); ++i) {
        try {
            result.undone.push_back(undo(installed[i]));
        } catch (const std::exception& failure) {
            result.failure = error_text(failure);
            result.left.assign(installed.begin() + static_cast<std::ptrdiff_t>(i), installed.end());
            break;
        }
    }
}

// Adds the bytes of the undos of all the records to the operation's count, before the first of
// them begins: the bar goes over the whole uninstall. A record that cannot be read adds none; its
// undo names what is wrong with it.
void expect_undos(const std::vector<std::wstring>& records, ManifestReading reading, const OperationContext& context)
{
    Folders folders(context);
    std::uint64_t bytes = 0;
    for (const std::wstring& record : records) {
        try {
            // the saved packages and copies are read by each undo, once its lock is taken
            const ReadManifest read =
                read_manifest(folders, canonical_absolute_path(record), reading, SavedPackages::sizes);
            bytes += undo_bytes(folders, read.manifest, read.project_found);
        } catch (const std::exception&) {
            // its undo fails on it, and says why
        }
    }
    expect_all_bytes(context, bytes);
}

bool same_folder(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// What the manifest of a backup or record says, as far as its text can be read; nothing otherwise.
std::optional<ManifestText> manifest_text_of(Folders& folders, const std::wstring& folder)
{
    try {
        return parse_manifest(as_text(read_file_bytes(folders, BackupLayout{folder, {}}.manifest())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The projects that installations into the Unity installation may have changed: those its entry in
// Settings → Apps names, and those the manifests of its damaged backups name (read for the name
// only: nothing is undone from them).
std::vector<std::wstring> projects_to_look_at(Folders& folders, const UninstallResult& result)
{
    std::vector<std::wstring> projects = apps_entry_projects(result.unity_folder());
    for (const std::wstring& backup : result.damaged) {
        const std::optional<ManifestText> text = manifest_text_of(folders, backup);
        if (!text || text->project_text.empty()) continue;
        try {
            projects.push_back(recorded_folder(text->project_text));
        } catch (const std::exception&) {
            // a project that cannot be named is not looked at
        }
    }
    std::vector<std::wstring> distinct;
    for (const std::wstring& project : projects)
        if (std::none_of(distinct.begin(), distinct.end(), [&](const std::wstring& known) { return same_folder(known, project); }))
            distinct.push_back(project);
    return distinct;
}

// The project's own installed records of installations into this Unity installation whose backup
// beside Editor is gone or has a damaged status: no record there undoes the project's part, so the
// project's record does. Newest first.
std::vector<std::wstring> records_without_backup(Folders& folders, const std::wstring& project,
                                                 const std::wstring& editor_folder)
{
    std::vector<std::wstring> records;
    try {
        const std::wstring root = project_backup_root(project);
        if (entry_kind(folders, root) != EntryKind::directory) return records;
        for (const std::wstring& record : installed_backups_newest_first(folders, root)) {
            const std::wstring backup = append_path(backup_root(editor_folder), last_component(record));
            if (entry_kind(folders, backup) != EntryKind::missing && !has_damaged_status(folders, backup)) continue;
            const std::optional<ManifestText> text = manifest_text_of(folders, record);
            if (text && same_folder(text->editor_folder, editor_folder)) records.push_back(record);
        }
    } catch (const std::exception&) {
        // a project that cannot be looked at holds no record this run could undo
    }
    return records;
}

// Removes the files of this build's payload in the Unity installation that hold byte for byte what
// it writes while no record says it left them there, each as the undo of an installation that
// added it (its own undo, on a failure, writes the same bytes back); then names the payload's other
// targets that hold something else.
void remove_unrecorded_files(UninstallResult& result, const OperationContext& context)
{
    {
        Folders folders(context);
        if (unrecorded_files(folders, result.editor_folder).empty()) return;
    }
    // From here on the Unity installation is reached through held folders only, and looked at again.
    Operation operation(result.editor_folder, std::wstring(), context);
    Folders& folders = operation.folders();
    const std::vector<FileInPlace> files = unrecorded_files(folders, result.editor_folder);
    if (files.empty()) return;
    std::vector<BackupEntry> removals(files.size());
    std::vector<BackupEntry> found(files.size());
    std::vector<Change> changes;
    for (std::size_t i = 0; i < files.size(); ++i) {
        found[i].target_path = removals[i].target_path = files[i].path;
        found[i].existed = true;
        // opened as a saved original is read (one name only, refused as before), not read again:
        // what the rollback would write back is the build's bytes in the image, which the file held
        // when it was found a moment ago; one changed since is refused by the state check before
        // its removal
        single_link_file_size(folders, files[i].path);
        found[i].saved_view = files[i].content;
        found[i].saved_size = files[i].content.size();
        found[i].saved_digest = removals[i].installed_digest = files[i].digest;
        changes.push_back(restore_file_change(removals[i], found[i]));
    }
    try {
        commit_or_roll_back(operation, changes, [] {}, [](const std::wstring& cause, const std::wstring& failures) {
            return failures.empty() ? cause + messages::restore_rolled_back
                                    : cause + messages::restore_rollback_failed + failures;
        });
    } catch (const std::exception& failure) {
        result.failure = error_text(failure);
        for (const FileInPlace& file : files) result.left.push_back(file.path);
        return;
    }
    for (const FileInPlace& file : files) result.removed_without_record.push_back(file.path);
    result.kept_differing = differing_payload_files(folders, result.editor_folder);
}

// What is left without a record once every backup beside Editor is undone (run_uninstall).
void take_out_unrecorded(UninstallResult& result, const OperationContext& context)
{
    std::vector<std::wstring> projects;
    {
        Folders folders(context);
        result.damaged = damaged_status_backups(folders, backup_root(result.editor_folder));
        projects = projects_to_look_at(folders, result);
    }
    for (const std::wstring& project : projects) {
        std::vector<std::wstring> records;
        {
            Folders folders(context);
            records = records_without_backup(folders, project, result.editor_folder);
        }
        expect_undos(records, ManifestReading::project_part, context);
        undo_each(result, records,
                  [&](const std::wstring& record) { return undo_project_record(record, ChangedParts::kept, context); });
        if (!result.failure.empty()) return;
    }
    remove_unrecorded_files(result, context);
    if (!result.failure.empty()) return;
    Folders folders(context);
    for (const std::wstring& project : projects) {
        const std::vector<FileInPlace> files = unrecorded_files(folders, result.editor_folder, project);
        if (std::any_of(files.begin(), files.end(), [](const FileInPlace& file) { return file.base == PayloadBase::project_folder; }))
            result.projects_without_record.push_back(project);
    }
}

}  // namespace

std::wstring UninstallResult::unity_folder() const
{
    if (!gone_unity_folder.empty()) return gone_unity_folder;
    return editor_folder.empty() ? std::wstring() : parent_path(editor_folder);
}

UninstallResult run_uninstall(const std::wstring& unity_path, const OperationContext& context)
{
    UninstallResult result;
    std::vector<std::wstring> installed;
    {
        Folders folders(context);
        const std::vector<std::wstring> projects = apps_entry_projects(unity_path);
        if (entry_kind(folders, unity_path) == EntryKind::missing && has_apps_entry(unity_path)) {
            for (const std::wstring& project : projects)
                if (holds_installed_record(folders, project)) result.projects_left.push_back(project);
            result.gone_unity_folder = unity_path;
            return result;
        }
        try {
            result.editor_folder = validate_editor_folder(folders, unity_path, true).editor_folder;
        } catch (const OperationError&) {
            // a project keeps the records of what installations changed in it
            const std::wstring project = canonical_absolute_path(unity_path, context);
            if (entry_kind(folders, project_backup_root(project)) != EntryKind::directory) throw;
            result.project_folder = project;
            installed = installed_backups_newest_first(folders, project_backup_root(project));
        }
    }
    if (result.project_folder.empty()) {
        // what an installation that was ended before its status left is finished first
        result.finished = finish_interrupted_installations(result.editor_folder, context);
        Folders folders(context);
        const std::wstring root = backup_root(result.editor_folder);
        result.passed_over = passed_over_backups(folders, root);
        for (const std::wstring& folder : result.passed_over) log_event(context, messages::backup_passed_over + folder);
        installed = installed_backups_newest_first(folders, root);
    }
    expect_undos(installed, result.project_folder.empty() ? ManifestReading::removal : ManifestReading::project_part,
                 context);
    if (!result.project_folder.empty()) {
        undo_each(result, installed, [&](const std::wstring& record) {
            return undo_project_record(record, ChangedParts::kept, context);
        });
        return result;
    }
    undo_each(result, installed,
              [&](const std::wstring& backup) { return undo_backup(backup, ChangedParts::kept, context); });
    if (result.failure.empty()) take_out_unrecorded(result, context);
    return result;
}

}  // namespace kelvane
