#include "scripted_shell.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>

namespace kelvane::tests {

namespace {

struct Script {
    std::deque<Answer> answers;
    std::vector<ShownBox> shown;
    std::vector<std::wstring> relaunches;
    bool elevated = true;
    int child_exit_code = 0;
    int administrator_tests = 0;
};
Script script;

Answer next_answer(const ShownBox& box)
{
    script.shown.push_back(box);
    if (script.answers.empty()) {
        ADD_FAILURE() << "the program showed more than the script answers";
        return Answer{IDCANCEL, L"", 0};
    }
    Answer answer = script.answers.front();
    script.answers.pop_front();
    return answer;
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
    const Answer answer = next_answer(box);
    return TaskDialogAnswer{answer.task_dialog_result, answer.button};
}

std::wstring scripted_picker(const std::wstring& title)
{
    ShownBox box;
    box.kind = ShownBox::picker;
    box.text = title;
    return next_answer(box).folder;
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

Answer press(int button) { return Answer{button, L"", 0}; }
Answer choose(const std::wstring& folder) { return Answer{0, folder, 0}; }
Answer fail_task_dialog() { return Answer{IDCANCEL, L"", E_FAIL}; }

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
    calls.is_elevated_admin = scripted_administrator_test;
    calls.run_elevated = scripted_relaunch;
    shell_calls() = calls;
}

ScriptedShell::~ScriptedShell() { shell_calls() = saved_; }

const std::vector<ShownBox>& ScriptedShell::shown() const { return script.shown; }
size_t ScriptedShell::answers_left() const { return script.answers.size(); }
const std::vector<std::wstring>& ScriptedShell::relaunches() const { return script.relaunches; }
int ScriptedShell::administrator_tests() const { return script.administrator_tests; }

}  // namespace kelvane::tests
