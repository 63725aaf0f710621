// Shell services: message boxes, task dialogs, the folder picker, the progress window, the
// administrator test, the elevated start of the program itself, and the wait that keeps answering
// messages.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/progress_window.h"

namespace kelvane {

inline constexpr wchar_t program_title[] = L"Кельвейн";

// One custom push button of a task dialog. A button with a folder opens that folder in Explorer
// and leaves the dialog open.
struct TaskDialogButtonText {
    int id = 0;
    std::wstring text;
    std::wstring opens_folder;
};

// A task dialog with the title "Кельвейн": a choice (the common Cancel button, no icon) or, when
// `information` is set, a result (the information icon and the common OK button; Esc and the
// close box answer IDCANCEL). Expanded information sits behind the "Подробности" expander.
struct TaskDialogRequest {
    std::wstring main_instruction;
    std::wstring content;
    std::wstring expanded_information;
    std::vector<TaskDialogButtonText> buttons;
    int default_button = 0;
    bool information = false;
};

// The HRESULT of TaskDialogIndirect (negative: not shown) and the pressed button's identifier
// (IDCANCEL for Cancel, Esc and the close box).
struct TaskDialogAnswer {
    long result = 0;
    int pressed = 0;
};

// The shell calls behind the services below. Production code reaches them only through this
// table; tests replace entries to script a user's answers or to stand in for the administrator
// test. Nothing a user can reach sets them.
struct ShellCalls {
    int (*show_message)(const std::wstring& text, unsigned int style);
    TaskDialogAnswer (*show_task_dialog)(const TaskDialogRequest& request);
    std::wstring (*pick_folder)(const std::wstring& title, const std::wstring& start_folder);
    void (*run_with_progress)(ProgressOperation operation, const std::function<void()>& work);
    bool (*is_elevated_admin)();
    int (*run_elevated)(const std::wstring& parameters);
    // Drive letters as this logon session sees them, for the paths handed to the elevated copy:
    // GetDriveTypeW of a root ("N:\"), WNetGetUniversalNameW of a path and the first target of
    // QueryDosDeviceW for a drive ("N:"); the last two give an empty text when they fail.
    unsigned int (*drive_type)(const std::wstring& root);
    std::wstring (*universal_name)(const std::wstring& path);
    std::wstring (*dos_device_target)(const std::wstring& drive);
};

// The table in force; starts with the real calls.
ShellCalls& shell_calls();
const ShellCalls& real_shell_calls();

// MessageBoxW without owner, caption "Кельвейн"; returns the pressed button (IDYES, ...).
int show_message(const std::wstring& text, unsigned int style);
void show_information(const std::wstring& text);
void show_error(const std::wstring& text);

// TaskDialogIndirect of common controls 6 with the request's texts and buttons.
TaskDialogAnswer show_task_dialog(const TaskDialogRequest& request);

// The system folder picker with the title, opened in start_folder when that is not empty; the
// chosen folder, or empty when the user cancels or the choice has no file-system path.
// "Не удалось открыть выбор папки." when it cannot be created.
std::wstring pick_folder(const std::wstring& title, const std::wstring& start_folder = L"");

// Waits until the handle is signalled, dispatching the messages of this thread meanwhile, so that
// the waiting program still answers the messages Windows and other programs send to it.
void wait_pumping_messages(HANDLE handle);

// Runs the work of an installation or a restore under the progress window (run_with_progress_window).
void run_with_progress(ProgressOperation operation, const std::function<void()>& work);

}  // namespace kelvane
