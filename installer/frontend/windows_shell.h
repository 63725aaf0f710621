// The Windows calls behind the shell services (frontend/shell.h): message boxes, task dialogs, the
// folder picker, the administrator test, the elevated start of the program itself, the drive
// letters of this logon session, and the wait that keeps answering messages. Nothing above the
// shell services calls them directly: they reach them through the table there, which tests replace.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kelvane {

inline constexpr wchar_t program_title[] = L"Кельвейн";

// One custom push button of a task dialog. A button with a folder opens that folder in Explorer
// and leaves the dialog open.
struct TaskDialogButtonText {
    int id = 0;
    std::wstring text;
    std::wstring opens_folder;
};

// A task dialog with the title "Кельвейн": a question whose buttons are all its own (a button with
// the identifier IDCANCEL is its way out, which Esc and the close box also take) or, when
// `information` is set, a result (the information icon and the common OK button; Esc and the
// close box answer IDCANCEL). `warning` shows the warning icon. Expanded information sits behind
// the "Подробности" expander. The dialog is as wide as its texts need to stay within the height
// of the work area, and opens centred on the monitor of the window shown before it.
struct TaskDialogRequest {
    std::wstring main_instruction;
    std::wstring content;
    std::wstring expanded_information;
    std::vector<TaskDialogButtonText> buttons;
    int default_button = 0;
    bool information = false;
    bool warning = false;
    // Wide enough that no line of the content wraps, within the work area (for usage lines).
    bool fit_lines = false;
};

// Details that do not fit the work area even in the widest dialog are not behind the expander but
// in a window of this class of their own, a text that scrolls and an OK button, which the dialog's
// button scrolling_details_button ("Подробности") opens.
inline constexpr wchar_t details_window_class[] = L"KelvaneDetails";
inline constexpr int scrolling_details_button = 1004;

// The HRESULT of TaskDialogIndirect (negative: not shown) and the pressed button's identifier
// (IDCANCEL for Cancel, Esc and the close box).
struct TaskDialogAnswer {
    long result = 0;
    int pressed = 0;
};

// MessageBoxW without owner, caption "Кельвейн", centred on the monitor of the window shown before
// it; the pressed button.
int system_message_box(const std::wstring& text, unsigned int style);
// TaskDialogIndirect of common controls 6 with the request's texts and buttons.
TaskDialogAnswer system_task_dialog(const TaskDialogRequest& request);
// The shell's folder picker (IFileDialog with FOS_PICKFOLDERS), opened in start_folder when that is
// not empty and centred on the monitor of the window shown before it; the chosen folder, or empty
// when the user cancels or the choice has no file-system path. "Не удалось открыть выбор папки."
// when it cannot be created.
std::wstring system_folder_picker(const std::wstring& title, const std::wstring& start_folder);

// True when the process token has the Administrators group enabled.
bool token_is_elevated_admin();
// The path of the running executable; empty when it cannot be had.
std::wstring running_program_file();
// Starts this executable elevated ("runas") with the parameters, waits, returns its exit code;
// 2 when the user declines the prompt; "Не удалось получить права администратора." otherwise.
int start_elevated_and_wait(const std::wstring& parameters);
// GetDriveTypeW of a root ("N:\"), WNetGetUniversalNameW of a path and the first target of
// QueryDosDeviceW for a drive ("N:"); the last two give an empty text when they fail.
unsigned int system_drive_type(const std::wstring& root);
std::wstring network_universal_name(const std::wstring& path);
std::wstring dos_device_target(const std::wstring& drive);

// Every window of the program opens centred on the work area of the monitor of the window shown
// before it (the first on the monitor of the window in the foreground when the program started),
// and never reaches past that work area: place_window moves a window there, keep_in_work_area
// moves it back inside when it has grown, remember_window notes where the user left a window.
// anchor_work_area is that work area: of the monitor of the window shown last (at first: of the
// window in the foreground, which is where the user started the program, else of the primary monitor).
RECT anchor_work_area();
void place_window(HWND window);
void keep_in_work_area(HWND window);
void remember_window(HWND window);

// The room beside a push button's label on either side, at 96 dots per inch (scaled to the
// window's), that keeps the label clear of the button's frame.
inline constexpr int button_text_padding = 8;

// Fits a dialog made of child windows to its texts as they measure in their own fonts at the
// window's dots per inch: a static text as tall (and, for a word that cannot wrap, as wide) as its
// text needs, what lies below it moved down; the push buttons as wide as their labels with
// button_text_padding, flowed again into rows at the right edge; the dialog wider and taller by
// what that takes, within the work area. A dialog without such children (Windows draws its task
// dialogs in one window of their own) stays as it is.
void fit_dialog_to_its_texts(HWND dialog);

// Registers a window class of this program with the dialog background (once; a second call for
// the same class does nothing).
void register_window_class(const wchar_t* name, WNDPROC procedure, const wchar_t* cursor);

// The user's Documents folder; empty when the system does not say.
std::wstring documents_folder();

// Waits until the handle is signalled, dispatching the messages of this thread meanwhile, so that
// the waiting program still answers the messages Windows and other programs send to it.
void wait_pumping_messages(HANDLE handle);

}  // namespace kelvane
