#include "install/interrupted.h"

#include <exception>
#include <optional>
#include <utility>

#include "backup/backup_folder.h"
#include "backup/backup_search.h"
#include "files/folders.h"
#include "foundation/messages.h"
#include "files/operation_context.h"
#include "install/restore.h"
#include "unity/editor.h"
#include "unity/running_editor.h"

namespace kelvane {

namespace {

// The Editor folder when `path` is a Unity installation or its Editor folder, of any version.
std::optional<std::wstring> editor_folder_at(Folders& folders, const std::wstring& path)
{
    try {
        return validate_editor_folder(folders, path, true).editor_folder;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const wchar_t* line_of(const FinishedInterruption& finished)
{
    return finished.rolled_back ? messages::interrupted_rolled_back : messages::interrupted_removed;
}

void log_finished(const OperationContext& context, const FinishedInterruption& finished)
{
    log_event(context, line_of(finished) + finished.backup_folder);
    if (finished.rolled_back) return;  // its undo logged what it removed from the project
    for (const std::wstring& folder : finished.project_folders_removed)
        log_event(context, messages::interrupted_project_part_removed + folder);
}

// What the installation of a backup folder that holds no manifest left in its project, removed
// under the project's lock; the folders removed.
std::vector<std::wstring> remove_project_part(Folders& folders, const std::wstring& backup_folder)
{
    const std::optional<ProjectNote> note = read_project_note(folders, backup_folder);
    if (!note) return {};
    const OperationLock project_lock(folders, {note->project_folder});
    return remove_unfinished_project_part(folders, backup_folder, *note);
}

// Removes a backup folder that holds no manifest, after what its run left in its project.
FinishedInterruption remove_unfinished_installation(Folders& folders, const std::wstring& backup_folder)
{
    FinishedInterruption finished{backup_folder, false, remove_project_part(folders, backup_folder)};
    remove_unfinished_backup_folder(folders, backup_folder);
    return finished;
}

}  // namespace

std::vector<FinishedInterruption> finish_interrupted_installations(const std::wstring& path,
                                                                   const OperationContext& context)
{
    std::vector<FinishedInterruption> finished;
    std::vector<std::wstring> to_undo;
    {
        Folders folders(context);
        const std::optional<std::wstring> editor_folder = editor_folder_at(folders, path);
        if (!editor_folder) return finished;
        // While this run holds the lock of the Unity installation no other run works in its backup
        // root: a backup folder without its status there belongs to a run that has ended. One whose
        // manifest was never written is removed under the lock; the undo of one with a manifest takes
        // the lock itself, as a restore does.
        const OperationLock lock = lock_for_operation(folders, *editor_folder, L"");
        for (const std::wstring& backup_folder : interrupted_backups(folders, backup_root(*editor_folder))) {
            if (holds_manifest(folders, backup_folder)) {
                to_undo.push_back(backup_folder);
                continue;
            }
            finished.push_back(remove_unfinished_installation(folders, backup_folder));
            log_finished(context, finished.back());
        }
    }
    for (const std::wstring& backup_folder : to_undo) {
        // its bytes belong to no plan of the operation that finishes it: the bar does not count them
        UndoneBackup undone = run_restore(backup_folder, without_byte_count(context));
        finished.push_back(FinishedInterruption{backup_folder, true, std::move(undone.project_folders_removed),
                                                std::move(undone.prepared_copies_left)});
        log_finished(context, finished.back());
    }
    return finished;
}

void remove_project_part_of_failed_installation(const std::wstring& backup_folder, const OperationContext& context)
{
    try {
        Folders folders(context);
        if (holds_manifest(folders, backup_folder)) return;  // the backup counts: a restore of it undoes it
        for (const std::wstring& folder : remove_project_part(folders, backup_folder))
            log_event(context, messages::interrupted_project_part_removed + folder);
    } catch (const std::exception&) {
        // left to the next run, which takes the backup folder up
    }
}

std::wstring finished_interruption_lines(const std::vector<FinishedInterruption>& finished)
{
    std::wstring text;
    for (const FinishedInterruption& done : finished) {
        text += L"\n" + (line_of(done) + done.backup_folder);
        for (const std::wstring& line : project_part_lines(done.project_folders_removed, done.prepared_copies_left))
            text += L"\n" + line;
    }
    return text;
}

}  // namespace kelvane
