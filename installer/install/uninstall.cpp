#include "install/uninstall.h"

#include <exception>

#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "files/folders.h"
#include "files/entries.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/apps_entry.h"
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
            // the saved packages are read by each undo, once its lock is taken
            const ReadManifest read =
                read_manifest(folders, canonical_absolute_path(record), reading, SavedPackages::after_lock);
            bytes += undo_bytes(folders, read.manifest, read.project_found);
        } catch (const std::exception&) {
            // its undo fails on it, and says why
        }
    }
    expect_all_bytes(context, bytes);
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
    return result;
}

}  // namespace kelvane
