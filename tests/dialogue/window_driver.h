// A person at the screen, from the Windows side: starts a program, waits for its dialog windows
// (top-level windows of class #32770 of that process or of the processes it starts), reads
// their texts, presses their buttons, types into the folder picker and takes screenshots.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvane::tests {

struct DialogControl {
    HWND window = nullptr;
    std::wstring class_name;
    int id = 0;
    std::wstring text;
    LONG style = 0;
};

struct DialogWindow {
    HWND window = nullptr;  // nullptr: the program ended without showing another one
    std::wstring caption;
    std::vector<DialogControl> controls;
    int width = 0;  // of the whole window, in pixels
    int height = 0;

    // Texts of the static controls that carry text, in window order.
    std::vector<std::wstring> static_texts() const;
    // The control with the identifier (a button: IDYES, IDNO, IDCANCEL, IDOK, 1001, ...).
    const DialogControl* control(int id) const;
    // Identifiers of the visible push buttons, in window order.
    std::vector<int> buttons() const;
    // The visible controls of the window class ("msctls_progress32", ...).
    std::vector<DialogControl> controls_of(const std::wstring& class_name) const;
    // The identifier of the button drawn as the default one (0 if none).
    int default_button() const;
    // One line per control, for failure messages.
    std::string dump() const;
};

// The static texts and push buttons of the window whose text, measured in the font the control
// draws it with (the message font at the window's dots per inch; the bold heading font, 1.25 times
// as high, for a task dialog's main text) is cut by the control: a static whose wrapped text is
// taller or wider than the control, a button whose label and frame are wider or taller. One line
// each, naming the control, its size and what its text needs.
std::vector<std::string> cut_texts(const DialogWindow& window);
// Checks that no text of the window is cut (cut_texts).
void expect_texts_whole(const DialogWindow& window);

// Checks that the window fits a 1366×768 screen above a taskbar of 40 pixels and lies inside the
// work area of its monitor.
void expect_fits_small_screen(const DialogWindow& window);

class ProgramWindows {
public:
    // Starts `application` with the command line (its first token is the program name) and, when
    // `environment` is not empty, these extra NAME=value settings.
    ProgramWindows(const std::wstring& application, const std::wstring& command_line,
                   const std::vector<std::wstring>& environment = {});
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // The next dialog window after the one handled last (waits until it is gone and a new one is
    // shown), or one with window == nullptr when the program ends first. A screenshot of it is
    // taken under `shot_name` when a screenshot folder was given.
    DialogWindow next(const std::string& shot_name = "");
    // The next visible top-level window of the class that belongs to the program or to a process
    // it started, for windows that `next` does not return (the progress window, Explorer); one
    // with window == nullptr when the program ends first. It does not count as handled.
    DialogWindow next_window(const std::wstring& class_name, const std::string& shot_name = "");
    // What the progress window showed: each new line (photographed as it came) and where its bar
    // stood, until the window was gone or a dialog window appeared; whether a dialog window
    // appeared while it was there.
    struct ProgressSeen {
        std::vector<std::wstring> lines;
        bool dialog_while_shown = false;
        // the bar's place at each look, as a share of its range in thousandths
        std::vector<int> positions;
    };
    // `each` looks at the window as it is with each new line.
    ProgressSeen follow_progress(const DialogWindow& progress, const std::string& shot_name,
                                 const std::function<void(const DialogWindow&)>& each = {});
    // Presses a task dialog's expander and waits until the details show; the dialog as it is then.
    DialogWindow expand(const DialogWindow& dialog, const std::string& shot_name = "");
    // The details of a task dialog: behind its expander (pressed here; the dialog as it is then), or,
    // when they are too long for the work area, in the window of their own that its details button
    // (1004) opens; their text either way.
    struct Details {
        std::wstring text;
        DialogWindow window;    // the opened dialog, or the details window
        bool separate = false;  // in a window of their own, which the caller closes
    };
    Details open_details(const DialogWindow& dialog, const std::string& shot_name = "");
    // Presses the button with the identifier.
    void press(const DialogWindow& dialog, int id);
    // Closes the window as the close box does (WM_CLOSE).
    void close(const DialogWindow& dialog);
    // The same, then waits until the window is gone.
    void close_and_wait(const DialogWindow& window);
    // Types the folder into the folder picker's name field and presses its OK button.
    void choose_folder(const DialogWindow& picker, const std::wstring& folder);
    // Waits for the program to end; its exit code.
    int exit_code();

    // Screenshots go to this Linux folder as <name>.png, a name taken before in this process as
    // "<name> 2.png" and so on (none when empty).
    void set_screenshot_folder(const std::string& folder);
    // Each screenshot shows the window it is taken of and a few pixels around it, not the screen.
    void crop_screenshots_to_windows();

private:
    void screenshot(const std::string& name, HWND window);

    PROCESS_INFORMATION process_{};
    HWND last_ = nullptr;
    std::string screenshot_folder_;
    bool crop_ = false;
};

}  // namespace kelvane::tests
