/*
 * Runs a list of changes as one unit under an operation's folders and lock: the changes are made
 * in order with progress reported, then the caller's finish step runs. A failure in either undoes
 * the changes and is raised again as an operation error worded by the caller.
 */
#include "install/transaction.h"

#include <utility>
#include <variant>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "unity/running_editor.h"

namespace kelvane {

// lock_ is taken through folders_, so folders_ has to be initialized before it. The folder above
// Editor is passed to folders_, while the lock gets the Editor folder itself.
Operation::Operation(const std::wstring& editor_folder, const std::wstring& project_folder,
                     const OperationContext& context)
    : context_(context),
      folders_(context, {parent_path(editor_folder), project_folder}),
      lock_(lock_for_operation(folders_, editor_folder, project_folder))
{
}

namespace {

// The step a change belongs to, as the progress names it: the files written or put back (how many
// of them are done), the package copy moved (by its name), the check of the moved copies.
void report_change(const Operation& operation, const std::vector<Change>& changes, const Change& change,
                   std::size_t index)
{
    // The argument serves only as a type tag. For a kept step, a package move and two file
    // restores, index 3 gives 1 done of 2 restores.
    const auto files_before = [&](auto kind) {
        std::size_t done = 0;
        std::size_t total = 0;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (!std::holds_alternative<decltype(kind)>(changes[i].step)) continue;
            if (i < index) ++done;
            ++total;
        }
        return std::pair<std::size_t, std::size_t>{done, total};
    };
    if (std::holds_alternative<InstallFile>(change.step)) {
        const auto [done, total] = files_before(InstallFile{});
        operation.report(ProgressStep::replacing_files, done, total);
    } else if (std::holds_alternative<RestoreFile>(change.step)) {
        const auto [done, total] = files_before(RestoreFile{});
        operation.report(ProgressStep::restoring_files, done, total);
    } else if (const auto* move = std::get_if<MovePackage>(&change.step)) {
        const auto [done, total] = files_before(MovePackage{});
        operation.report(ProgressStep::moving_packages, done, total, move->package_name);
    } else if (index > 0 && std::holds_alternative<MovePackage>(changes[index - 1].step)) {
        operation.report(ProgressStep::verifying);  // the check after the last move
    }
}

}  // namespace

void commit_or_roll_back(Operation& operation, std::vector<Change>& changes, const std::function<void()>& finish,
                         const std::function<std::wstring(const std::wstring& cause, const std::wstring& undo_failures)>&
                             rolled_back)
{
    try {
        make_changes(operation.folders(), changes, [&](const Change& change, std::size_t index) {
            report_change(operation, changes, change, index);
        });
        // Inside the try, so that a failure to finish also undoes the changes already made.
        finish();
    } catch (const std::exception& failure) {
        const std::wstring cause = error_text(failure);
        // The undo runs before the caller words the message, since its failures are part of that
        // text; an empty text means it had none.
        throw_operation_error(rolled_back(cause, undo_changes(operation.folders(), changes)));
    }
}

}  // namespace kelvane
