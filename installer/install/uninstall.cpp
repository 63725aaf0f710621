#include "install/uninstall.h"

#include <exception>

#include "backup/backup_search.h"
#include "files/folders.h"
#include "files/entries.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/run_log.h"
#include "foundation/text.h"
#include "install/apps_entry.h"
#include "record/backup_layout.h"
#include "unity/editor.h"

namespace kelvane {

UninstallResult run_uninstall(const std::wstring& unity_path, const ProgressSink& progress)
{
    UninstallResult result;
    std::vector<std::wstring> installed;
    {
        Folders folders;
        if (entry_kind(folders, unity_path) == EntryKind::missing && remove_apps_entry(unity_path)) {
            log_event(messages::log_apps_entry_removed + apps_entry_name(unity_path));
            result.apps_entry_removed = true;
            result.gone_unity_folder = unity_path;
            return result;
        }
        result.editor_folder = validate_editor_folder(folders, unity_path, true).editor_folder;
        installed = installed_backups_newest_first(folders, backup_root(result.editor_folder));
    }
    for (std::size_t i = 0; i < installed.size(); ++i) {
        try {
            result.undone.push_back(undo_backup(installed[i], ChangedParts::kept, progress));
        } catch (const std::exception& failure) {
            result.failure = error_text(failure);
            result.left.assign(installed.begin() + static_cast<std::ptrdiff_t>(i), installed.end());
            break;
        }
    }
    if (result.nothing_installed_left()) {
        Folders folders;
        const std::wstring unity_folder = parent_path(result.editor_folder);
        result.apps_entry_removed = remove_apps_entry_when_nothing_left(folders, unity_folder);
        if (result.apps_entry_removed) log_event(messages::log_apps_entry_removed + apps_entry_name(unity_folder));
    }
    return result;
}

}  // namespace kelvane
