#include "install/uninstall.h"

#include <exception>

#include "backup/backup_search.h"
#include "files/folders.h"
#include "foundation/text.h"
#include "record/backup_layout.h"
#include "unity/editor.h"

namespace kelvane {

UninstallResult run_uninstall(const std::wstring& unity_path, const ProgressSink& progress)
{
    UninstallResult result;
    std::vector<std::wstring> installed;
    {
        Folders folders;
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
    return result;
}

}  // namespace kelvane
