#include "install/transaction.h"

#include "foundation/paths.h"
#include "foundation/text.h"
#include "unity/running_editor.h"

namespace kelvane {

Operation::Operation(const std::wstring& editor_folder, const std::wstring& project_folder, const ProgressSink& progress)
    : folders_({parent_path(editor_folder), project_folder}),
      lock_(lock_for_operation(folders_, editor_folder, project_folder)),
      progress_(progress)
{
}

void commit_or_roll_back(Operation& operation, std::vector<Change>& changes, const std::function<void()>& finish,
                         const std::function<std::wstring(const std::wstring& cause, const std::wstring& undo_failures)>&
                             rolled_back)
{
    operation.report(ProgressStep::replacing_files);
    try {
        make_changes(operation.folders(), changes);
        finish();
    } catch (const std::exception& failure) {
        const std::wstring cause = error_text(failure);
        throw_operation_error(rolled_back(cause, undo_changes(operation.folders(), changes)));
    }
}

}  // namespace kelvane
