#include "scripted_shell.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "files/operation_context.h"
#include "foundation/progress.h"

namespace kelvane::tests {

namespace {

struct Script {
    std::deque<Answer> answers;
    std::vector<ShownBox> shown;
    std::vector<std::wstring> relaunches;
    std::vector<std::wstring> opened_folders;
    bool elevated = true;
    int child_exit_code = 0;
    int administrator_tests = 0;
};
Script script;

// The user's next answer.
Answer take_answer()
{
    if (script.answers.empty()) {
        ADD_FAILURE() << "the program showed more than the script answers";
        return Answer{IDCANCEL, L"", 0, {}};
    }
    Answer answer = script.answers.front();
    script.answers.pop_front();
    if (answer.before) answer.before();
    return answer;
}

Answer next_answer(const ShownBox& box)
{
    script.shown.push_back(box);
    return take_answer();
}

int scripted_message(const std::wstring& text, unsigned int style)
{
    ShownBox box;
    box.kind = ShownBox::message;
    box.text = text;
    box.style = style;
    return next_answer(box).button;
}

TaskDialogAnswer scripted_task_dialog(const TaskDialogRequest& request)
{
    ShownBox box;
    box.kind = ShownBox::task_dialog;
    box.request = request;
    for (Answer answer = next_answer(box);; answer = take_answer()) {
        const auto opens = std::find_if(request.buttons.begin(), request.buttons.end(), [&](const auto& button) {
            return button.id == answer.button && !button.opens_folder.empty();
        });
        if (opens == request.buttons.end()) return TaskDialogAnswer{answer.task_dialog_result, answer.button};
        script.opened_folders.push_back(opens->opens_folder);
    }
}

std::wstring scripted_picker(const std::wstring& title, const std::wstring& start_folder)
{
    ShownBox box;
    box.kind = ShownBox::picker;
    box.text = title;
    box.start_folder = start_folder;
    return next_answer(box).folder;
}

// Runs the work at once on this thread, recording the steps it reports.
// the notice of a held file comes from the work pool's threads as well
std::mutex steps_mutex;

void record_step(ProgressStep step, std::size_t done, std::size_t total, const std::wstring& item)
{
    const std::lock_guard<std::mutex> guard(steps_mutex);
    script.shown.back().steps.push_back(progress_line(step, item) + L" " + std::to_wstring(done) + L"/" +
                                        std::to_wstring(total));
}

void scripted_progress(ProgressOperation operation, const OperationContext& context, const ProgressWork& work)
{
    ShownBox box;
    box.kind = ShownBox::progress;
    box.operation = operation;
    script.shown.push_back(box);
    OperationContext shown = context;
    shown.progress = record_step;
    shown.held_file_notice = [](const std::wstring& path) {
        const std::lock_guard<std::mutex> guard(steps_mutex);
        if (!path.empty()) script.shown.back().steps.push_back(held_file_line(path));
    };
    work(shown);
}

bool scripted_administrator_test()
{
    ++script.administrator_tests;
    return script.elevated;
}

int scripted_relaunch(const std::wstring& parameters)
{
    script.relaunches.push_back(parameters);
    return script.child_exit_code;
}

}  // namespace

Answer press(int button) { return Answer{button, L"", 0, {}}; }
Answer press_after(std::function<void()> before, int button) { return Answer{button, L"", 0, std::move(before)}; }
Answer choose(const std::wstring& folder) { return Answer{0, folder, 0, {}}; }
Answer fail_task_dialog() { return Answer{IDCANCEL, L"", E_FAIL, {}}; }

ScriptedShell::ScriptedShell(std::vector<Answer> answers, bool elevated, int child_exit_code)
    : saved_(shell_calls())
{
    script = Script{};
    script.answers.assign(answers.begin(), answers.end());
    script.elevated = elevated;
    script.child_exit_code = child_exit_code;
    // The drive calls stay the real ones unless a test replaces them too.
    ShellCalls calls = real_shell_calls();
    calls.show_message = scripted_message;
    calls.show_task_dialog = scripted_task_dialog;
    calls.pick_folder = scripted_picker;
    calls.run_with_progress = scripted_progress;
    calls.is_elevated_admin = scripted_administrator_test;
    calls.run_elevated = scripted_relaunch;
    shell_calls() = calls;
}

ScriptedShell::~ScriptedShell() { shell_calls() = saved_; }

const std::vector<ShownBox>& ScriptedShell::shown() const { return script.shown; }
size_t ScriptedShell::answers_left() const { return script.answers.size(); }
const std::vector<std::wstring>& ScriptedShell::relaunches() const { return script.relaunches; }
int ScriptedShell::administrator_tests() const { return script.administrator_tests; }
const std::vector<std::wstring>& ScriptedShell::opened_folders() const { return script.opened_folders; }

}  // namespace kelvane::tests
