// What an installation and a restore share: one operation at a time on a Unity installation and a
// project, their folders held while it runs, the progress it reports, and one way to commit its
// changes or roll them back.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "files/folders.h"
#include "files/operation_lock.h"
#include "foundation/progress.h"
#include "record/changes.h"

namespace kelvane {

// The running operation: the folders it holds (the Unity installation and the project, with
// everything below them), its lock (named from the handles of those folders and taken before
// anything is changed) and its context (where its progress and its log go), which outlives it.
class Operation {
public:
    Operation(const std::wstring& editor_folder, const std::wstring& project_folder, const OperationContext& context);
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    Folders& folders() { return folders_; }
    void report(ProgressStep step, std::size_t done = 0, std::size_t total = 0, const std::wstring& item = {}) const
    {
        report_progress(context_.progress, step, done, total, item);
    }
    const ProgressSink& progress() const { return context_.progress; }
    const OperationContext& context() const { return context_; }

private:
    const OperationContext& context_;
    Folders folders_;
    OperationLock lock_;
};

// Makes the changes in order and then `finish`. On a failure of either, undoes the made changes
// newest first and raises the message that `rolled_back(cause, undo_failures)` gives for the failure's
// text and the collected failures of the undo (empty when it was complete).
void commit_or_roll_back(Operation& operation, std::vector<Change>& changes, const std::function<void()>& finish,
                         const std::function<std::wstring(const std::wstring& cause, const std::wstring& undo_failures)>&
                             rolled_back);

}  // namespace kelvane
