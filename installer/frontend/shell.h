// Shell services: message boxes, task dialogs, the folder picker, the progress window, the
// administrator test and the elevated start of the program itself, all through one table of calls.
#pragma once
#include <functional>
#include <string>

#include "foundation/progress.h"
#include "frontend/progress_window.h"
#include "frontend/windows_shell.h"

namespace kelvane {

// The work of an installation or a restore, given its context (where its progress goes).
using ProgressWork = std::function<void(const OperationContext& context)>;

// The shell calls behind the services below. Production code reaches them only through this
// table; tests replace entries to script a user's answers or to stand in for the administrator
// test. Nothing a user can reach sets them.
struct ShellCalls {
    int (*show_message)(const std::wstring& text, unsigned int style);
    TaskDialogAnswer (*show_task_dialog)(const TaskDialogRequest& request);
    std::wstring (*pick_folder)(const std::wstring& title, const std::wstring& start_folder);
    void (*run_with_progress)(ProgressOperation operation, const OperationContext& context, const ProgressWork& work);
    bool (*is_elevated_admin)();
    int (*run_elevated)(const std::wstring& parameters);
    // Drive letters as this logon session sees them, for the paths handed to the elevated copy.
    unsigned int (*drive_type)(const std::wstring& root);
    std::wstring (*universal_name)(const std::wstring& path);
    std::wstring (*dos_device_target)(const std::wstring& drive);
};

// The table in force; starts with the real calls.
ShellCalls& shell_calls();
const ShellCalls& real_shell_calls();

// A message box; returns the pressed button (IDYES, ...).
int show_message(const std::wstring& text, unsigned int style);
void show_information(const std::wstring& text);
// A failure in a box, its paths as a person writes them (readable_paths); the report keeps the text.
void show_error(const std::wstring& text);
// The text with every long-form path prefix taken out: "\\?\C:\..." as "C:\...",
// "\\?\UNC\server\..." as "\\server\...".
std::wstring readable_paths(const std::wstring& text);
TaskDialogAnswer show_task_dialog(const TaskDialogRequest& request);
// The folder picker; the chosen folder, or empty when the user cancels.
std::wstring pick_folder(const std::wstring& title, const std::wstring& start_folder = L"");
// Runs the work of an installation or a restore under the progress window (run_with_progress_window).
void run_with_progress(ProgressOperation operation, const OperationContext& context, const ProgressWork& work);
bool is_elevated_admin();
// Starts this executable elevated with the parameters and waits; its exit code.
int run_elevated(const std::wstring& parameters);

}  // namespace kelvane
