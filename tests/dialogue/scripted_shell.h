// A scripted user for the dialogue, in process: the shell calls are replaced by a queue of
// answers, and every box, task dialog and picker the program shows is recorded.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "frontend/shell.h"

namespace kelvane::tests {

// One thing the program showed: a message box (text and style), a task dialog (its request), a
// folder picker (title, and the folder it opens in as `start_folder`) or the progress window (the
// steps the operation reported, each "step done/total").
struct ShownBox {
    enum Kind { message, task_dialog, picker, progress } kind = message;
    std::wstring text;
    unsigned int style = 0;
    TaskDialogRequest request;
    std::wstring start_folder;
    ProgressOperation operation = ProgressOperation::install;
    std::vector<std::wstring> steps;
};

// The user's answer to the next box: a button for a box or a task dialog (with the HRESULT of
// the task dialog), a folder (empty: closed) for a picker. The progress window takes no answer. A
// task dialog button that opens a folder records the folder and takes the next answer for the
// same dialog.
struct Answer {
    int button = 0;
    std::wstring folder;
    long task_dialog_result = 0;
    std::function<void()> before;  // what the user does before answering (closes a program)
};
Answer press(int button);
Answer press_after(std::function<void()> before, int button);
Answer choose(const std::wstring& folder);
Answer fail_task_dialog();

// Installs the scripted calls for its lifetime. is_elevated_admin answers `elevated`;
// run_elevated records its parameters and returns `child_exit_code`.
class ScriptedShell {
public:
    explicit ScriptedShell(std::vector<Answer> answers, bool elevated = true, int child_exit_code = 0);
    ~ScriptedShell();
    ScriptedShell(const ScriptedShell&) = delete;
    ScriptedShell& operator=(const ScriptedShell&) = delete;

    const std::vector<ShownBox>& shown() const;
    // Answers not used up by the program.
    size_t answers_left() const;
    // Parameters given to run_elevated, one per call.
    const std::vector<std::wstring>& relaunches() const;
    int administrator_tests() const;
    // Folders opened through task dialog buttons, in order.
    const std::vector<std::wstring>& opened_folders() const;

private:
    ShellCalls saved_;
};

}  // namespace kelvane::tests
