/*
 * Drives a started program through the Win32 API and reads back what it shows on the screen. A
 * polling loop searches the top-level windows of the whole process family, then copies the match
 * into a DialogWindow, whose handles stay live while its texts and styles are those of that
 * moment. Button presses are posted to the handles in such a copy, and a later search picks up the
 * result. The handle in last_ links the steps: next sets it and waits for that window to go, while
 * next_window and follow_progress leave it alone. Timeouts and missing controls become test
 * failures, not exceptions, and after a failure the window searches return an empty window at
 * once.
 */
#include "window_driver.h"

#include <commctrl.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>

#include "foundation/text.h"
#include "support/test_support.h"

namespace kelvane::tests {

namespace {

// How long a person waits for a box before giving up (the program is stuck).
constexpr DWORD patience_ms = 60000;
// The loops add this up per sleep and do not read a clock, so 60000 / 25 gives 2400 looks; time
// spent in searches or screenshots is not counted.
constexpr DWORD poll_ms = 25;

// The zeroed buffer makes the result an empty string when the window is already gone.
std::wstring class_of(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring text_of(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // One place more than the length, because GetWindowTextW also writes a terminator; the resize
    // then keeps only what was copied. A text of 5 characters gets a buffer of 6 and ends at 5,
    // and a window that has vanished gives an empty string.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// The started process and every process started from it, directly or through others.
std::set<DWORD> process_family(DWORD root)
{
    std::set<DWORD> family{root};
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Without a snapshot the search still works for windows of the root process itself.
    if (snapshot == INVALID_HANDLE_VALUE) return family;
    std::vector<PROCESSENTRY32W> entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        entries.push_back(entry);
    CloseHandle(snapshot);
    // The snapshot may list a child before its parent, so passes repeat until one adds nothing.
    // With the entries C (parent B) and B (parent root), the first pass adds B and the second adds
    // C. Only a new id sets grown, which also ends the loop if parent ids form a circle.
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& e : entries)
            if (family.count(e.th32ParentProcessID) != 0 && family.insert(e.th32ProcessID).second) grown = true;
    }
    return family;
}

constexpr wchar_t dialog_class[] = L"#32770";

// Input and output of one EnumWindows pass, handed to the callback as a pointer. Callers fill it
// by position, so the order of the fields matters.
struct Search {
    std::set<DWORD> family;
    HWND skip = nullptr;
    std::wstring class_name;
    HWND found = nullptr;
};

// TRUE goes on to the next window and FALSE stops at the first match. EnumWindows returns FALSE in
// that case too, so callers look at found and not at its result. The class name must match exactly
// here, including case.
BOOL CALLBACK find_window(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (window == search.skip || search.family.count(process) == 0 || !IsWindowVisible(window) ||
        class_of(window) != search.class_name)
        return TRUE;
    search.found = window;
    return FALSE;
}

BOOL CALLBACK collect_control(HWND window, LPARAM parameter)
{
    auto& controls = *reinterpret_cast<std::vector<DialogControl>*>(parameter);
    // The fields are filled by position. Text and style are copies, so a control that changes
    // later needs a new read_window.
    controls.push_back(DialogControl{window, class_of(window), GetDlgCtrlID(window), text_of(window),
                                     GetWindowLongW(window, GWL_STYLE)});
    return TRUE;
}

// The window as it is now: caption, size and every control.
DialogWindow read_window(HWND window)
{
    DialogWindow dialog;
    dialog.window = window;
    dialog.caption = text_of(window);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    dialog.width = bounds.right - bounds.left;
    dialog.height = bounds.bottom - bounds.top;
    // This visits descendants at every depth, not just direct children; control and cut_texts
    // therefore compare GetParent themselves.
    EnumChildWindows(window, collect_control, reinterpret_cast<LPARAM>(&dialog.controls));
    return dialog;
}

bool is_push_button(const DialogControl& control)
{
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared whole. Check boxes, radio buttons and owner-drawn buttons drop out here.
    const LONG kind = control.style & BS_TYPEMASK;
    return _wcsicmp(control.class_name.c_str(), L"Button") == 0 && (control.style & WS_VISIBLE) != 0 &&
           (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

// Builds an environment block for a new process: this process's own settings, with those of the
// same name replaced by the extra ones.
std::vector<wchar_t> environment_with(const std::vector<std::wstring>& extra)
{
    std::vector<std::wstring> settings;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a row of terminated strings closed by an empty one; the step of length + 1
    // skips each terminator.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) settings.emplace_back(entry);
    FreeEnvironmentStringsW(block);
    for (const auto& setting : extra) {
        // The name keeps its "=", so that one name cannot match the beginning of a longer one:
        // "ProgramFiles=" (13 characters) leaves "ProgramFiles(x86)=..." alone. Each extra setting
        // must contain "=".
        const std::wstring name = setting.substr(0, setting.find(L'=') + 1);
        // Windows treats the names of environment variables without regard to case, so an entry
        // spelled differently is replaced too and not left as a duplicate.
        std::erase_if(settings, [&](const std::wstring& existing) {
            return existing.size() >= name.size() && _wcsnicmp(existing.c_str(), name.c_str(), name.size()) == 0;
        });
        settings.push_back(setting);
    }
    std::vector<wchar_t> result;
    for (const auto& setting : settings) {
        result.insert(result.end(), setting.begin(), setting.end());
        result.push_back(L'\0');
    }
    // The second terminator in a row marks the end of the block.
    result.push_back(L'\0');
    return result;
}

// A font of the program's windows at the dots per inch: the message font, or the heading of a task
// dialog.
HFONT font_at(UINT dpi, bool heading)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    // Asks for the metrics at the window's own dots per inch, which may differ from those this
    // test process runs at.
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
    LOGFONTW font = metrics.lfMessageFont;
    if (heading) {
        // Multiplying first keeps the fraction that 5 / 4 would lose in whole numbers, and the
        // sign survives: a height of -12 becomes -15.
        font.lfHeight = font.lfHeight * 5 / 4;
        font.lfWeight = FW_BOLD;
    }
    // The caller owns the font and must delete it.
    return CreateFontIndirectW(&font);
}

// Measures without drawing. With DT_WORDBREAK the width is the wrapping width and the height grows
// with the lines; a single word wider than that widens the result, which is how cut_texts notices
// it. With DT_SINGLELINE the result is the full width of the line, whatever width was passed.
SIZE text_size(HFONT font, const std::wstring& text, UINT format, int width)
{
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(dc, font);
    RECT rect{0, 0, std::max(width, 1), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_CALCRECT);
    // The font has to leave the device context before the caller can delete it.
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

// Texts and styles come from the copy, but sizes and fonts are asked of the live controls, so the
// window must still be open.
std::vector<std::string> cut_texts(const DialogWindow& window)
{
    std::vector<std::string> cuts;
    const UINT dpi = GetDpiForWindow(window.window);
    const HFONT message = font_at(dpi, false);
    const HFONT heading = font_at(dpi, true);
    // the controls that draw in the message font are those in the buttons' font; another font of a
    // static is the heading's
    LRESULT button_font = 0;
    // The last push button decides. Without one the value stays 0 and every static is measured in
    // the message font.
    for (const auto& c : window.controls)
        if (is_push_button(c)) button_font = SendMessageW(c.window, WM_GETFONT, 0, 0);
    // Three pixels at 96 dots per inch, scaled and rounded: 4.5 at 144 becomes 5.
    const int frame = MulDiv(3, static_cast<int>(dpi), 96);
    for (const auto& c : window.controls) {
        // A control inside another control is left out, and so is one that has disappeared since
        // the window was read, as its parent is then null.
        if ((c.style & WS_VISIBLE) == 0 || c.text.empty() || GetParent(c.window) != window.window) continue;
        RECT rect{};
        GetClientRect(c.window, &rect);
        SIZE needed{};
        bool cut = false;
        // The types up to SS_RIGHT are the left, centred and right-aligned texts that wrap; icons,
        // frames and other kinds of static have higher numbers.
        if (_wcsicmp(c.class_name.c_str(), L"Static") == 0 && (c.style & SS_TYPEMASK) <= SS_RIGHT) {
            const bool in_heading = button_font != 0 && SendMessageW(c.window, WM_GETFONT, 0, 0) != button_font;
            // The format has to follow the control's style: a wrong prefix setting would count or
            // drop the "&" characters, and wrong wrapping would change the number of lines.
            UINT format = DT_WORDBREAK | DT_EXPANDTABS | DT_LEFT;
            if ((c.style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
            if ((c.style & SS_EDITCONTROL) != 0) format |= DT_EDITCONTROL;
            needed = text_size(in_heading ? heading : message, c.text, format, rect.right);
            cut = needed.cx > rect.right || needed.cy > rect.bottom;
        } else if (_wcsicmp(c.class_name.c_str(), L"Button") == 0 && (c.style & BS_TYPEMASK) == BS_OWNERDRAW) {
            // the expander of a task dialog: its arrow, then its label on one line
            needed = text_size(message, c.text, DT_SINGLELINE, 0);
            // The arrow is taken to be as wide as the text is high. A label of 80x15 at 96 dots
            // per inch needs 80 + 15 + 3 = 98 pixels; only the width is compared.
            needed.cx += needed.cy + frame;
            cut = needed.cx > rect.right;
        } else if (is_push_button(c)) {
            needed = text_size(message, c.text, DT_SINGLELINE, 0);
            needed.cx += 2 * frame;
            needed.cy += 2 * frame;
            cut = needed.cx > rect.right || needed.cy > rect.bottom;
        }
        if (cut)
            cuts.push_back(wide_to_utf8(c.class_name) + " \"" + wide_to_utf8(c.text) + "\" is " +
                           std::to_string(rect.right) + "x" + std::to_string(rect.bottom) + ", needs " +
                           std::to_string(needed.cx) + "x" + std::to_string(needed.cy));
    }
    DeleteObject(message);
    DeleteObject(heading);
    return cuts;
}

void expect_texts_whole(const DialogWindow& window)
{
    // An empty window is what next returns once the program has ended or a check has failed, and
    // there is nothing to measure in it.
    if (window.window == nullptr) return;
    // Comparing with an empty list, not just testing for emptiness, makes a failure print every
    // cut text.
    EXPECT_EQ(cut_texts(window), std::vector<std::string>{}) << "at " << GetDpiForWindow(window.window)
                                                             << " dots per inch\n" << window.dump();
}

void expect_fits_small_screen(const DialogWindow& window)
{
    EXPECT_LE(window.width, 1366) << window.dump();
    EXPECT_LE(window.height, 768 - 40) << window.dump();
    RECT bounds{};
    GetWindowRect(window.window, &bounds);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window.window, MONITOR_DEFAULTTONEAREST), &monitor);
    // The work area may start away from 0,0, beside a taskbar or on a second monitor, so all four
    // edges are compared with it.
    EXPECT_GE(bounds.left, monitor.rcWork.left) << window.dump();
    EXPECT_GE(bounds.top, monitor.rcWork.top) << window.dump();
    EXPECT_LE(bounds.right, monitor.rcWork.right) << window.dump();
    EXPECT_LE(bounds.bottom, monitor.rcWork.bottom) << window.dump();
}

std::vector<std::wstring> DialogWindow::static_texts() const
{
    std::vector<std::wstring> texts;
    for (const auto& c : controls)
        if (_wcsicmp(c.class_name.c_str(), L"Static") == 0 && !c.text.empty() && (c.style & WS_VISIBLE) != 0)
            texts.push_back(c.text);
    return texts;
}

// Looks among direct children only, so an equal identifier deeper in the window is not taken. The
// pointer leads into this object's controls and is valid only as long as they are; it is null when
// nothing matches.
const DialogControl* DialogWindow::control(int id) const
{
    for (const auto& c : controls)
        if (c.id == id && GetParent(c.window) == window) return &c;
    return nullptr;
}

std::vector<int> DialogWindow::buttons() const
{
    std::vector<int> ids;
    for (const auto& c : controls)
        if (is_push_button(c)) ids.push_back(c.id);
    return ids;
}

int DialogWindow::default_button() const
{
    for (const auto& c : controls)
        if (is_push_button(c) && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c.id;
    return 0;
}

std::vector<DialogControl> DialogWindow::controls_of(const std::wstring& class_name) const
{
    std::vector<DialogControl> found;
    for (const auto& c : controls)
        if (_wcsicmp(c.class_name.c_str(), class_name.c_str()) == 0 && (c.style & WS_VISIBLE) != 0) found.push_back(c);
    return found;
}

std::string DialogWindow::dump() const
{
    std::string text = "window \"" + wide_to_utf8(caption) + "\"\n";
    for (const auto& c : controls) {
        char style[16];
        // The style is 32 bits wide: eight hex digits and the terminator fit into the 16
        // characters.
        snprintf(style, sizeof(style), "%08lx", static_cast<unsigned long>(c.style));
        text += "  " + wide_to_utf8(c.class_name) + " id=" + std::to_string(c.id) + " style=" + style + " \"" +
                wide_to_utf8(c.text) + "\"\n";
    }
    return text;
}

ProgramWindows::ProgramWindows(const std::wstring& application, const std::wstring& command_line,
                               const std::vector<std::wstring>& environment)
{
    std::wstring line = command_line;
    std::vector<wchar_t> block = environment_with(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // The flag says that the environment block is made of wide characters; without it the block
    // would be read as ANSI text.
    const DWORD error =
        tests::create_process(application, line, FALSE, CREATE_UNICODE_ENVIRONMENT, block.data(), startup, process_);
    if (error != ERROR_SUCCESS) ADD_FAILURE() << "cannot start " << wide_to_utf8(application) << ": error " << error;
}

ProgramWindows::~ProgramWindows()
{
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        // A test that failed half way: end what this test started, children first.
        for (const DWORD id : process_family(process_.dwProcessId)) {
            // The set is ordered by id and not by descent, so the root can come up anywhere in it;
            // it is skipped here and ended last through the handle already held.
            if (id == process_.dwProcessId) continue;
            const HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, id);
            if (child != nullptr) {
                TerminateProcess(child, 99);
                CloseHandle(child);
            }
        }
        TerminateProcess(process_.hProcess, 99);
        // TerminateProcess only begins the ending; the wait keeps the destructor from returning
        // while the process is still going down.
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

DialogWindow ProgramWindows::next(const std::string& shot_name)
{
    DialogWindow dialog;
    // After a failed step the script no longer matches the screen: do not wait for it.
    if (process_.hProcess == nullptr || ::testing::Test::HasFailure()) return dialog;
    for (DWORD waited = 0; waited < patience_ms; waited += poll_ms) {
        // As long as the box handled last is still visible, nothing is searched, so a box that is
        // slow to close is not returned twice.
        if (last_ == nullptr || !IsWindow(last_) || !IsWindowVisible(last_)) {
            Search search{process_family(process_.dwProcessId), last_, dialog_class, nullptr};
            EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) {
                // Let it finish drawing before it is read and photographed.
                Sleep(150);
                // From here on this box counts as handled, and the next call waits until it is
                // gone.
                last_ = search.found;
                dialog = read_window(search.found);
                if (!shot_name.empty()) screenshot(shot_name, search.found);
                return dialog;
            }
            // Checked only after a search without result. The end of the started process is what
            // counts, not that of its children, and it gives an empty window without a failure.
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) return dialog;
        }
        Sleep(poll_ms);
    }
    ADD_FAILURE() << "no dialog window appeared";
    return dialog;
}

DialogWindow ProgramWindows::next_window(const std::wstring& class_name, const std::string& shot_name)
{
    if (process_.hProcess == nullptr || ::testing::Test::HasFailure()) return DialogWindow{};
    for (DWORD waited = 0; waited < patience_ms; waited += poll_ms) {
        // Nothing is skipped and last_ stays as it was, so a second call can return the same
        // window again.
        Search search{process_family(process_.dwProcessId), nullptr, class_name, nullptr};
        EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            DialogWindow window = read_window(search.found);
            if (!shot_name.empty()) screenshot(shot_name, search.found);
            return window;
        }
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) return DialogWindow{};
        Sleep(poll_ms);
    }
    ADD_FAILURE() << "no window of class " << wide_to_utf8(class_name) << " appeared";
    return DialogWindow{};
}

ProgramWindows::ProgressSeen ProgramWindows::follow_progress(const DialogWindow& progress, const std::string& shot_name,
                                                             const std::function<void(const DialogWindow&)>& each)
{
    ProgressSeen seen;
    for (DWORD waited = 0; waited < patience_ms; waited += poll_ms) {
        // The box answered last may still be closing; skipping it keeps it from passing for a new
        // one.
        Search dialogs{process_family(process_.dwProcessId), last_, dialog_class, nullptr};
        EnumWindows(find_window, reinterpret_cast<LPARAM>(&dialogs));
        // Asked after the search for dialogs, on purpose: if the progress window is still visible
        // now, it was there together with the dialog found. The other way round, it could close
        // and the dialog open between the two looks, and an overlap would be reported that never
        // was.
        const bool shown = IsWindow(progress.window) && IsWindowVisible(progress.window);
        if (dialogs.found != nullptr) {
            seen.dialog_while_shown = shown;
            // The dialog is not entered in last_, so the following call of next still returns it.
            return seen;
        }
        if (!shown) return seen;
        const DialogWindow now = read_window(progress.window);
        for (const auto& bar : now.controls_of(L"msctls_progress32")) {
            DWORD_PTR position = 0;
            DWORD_PTR high = 0;
            // The time limit keeps a busy program from blocking the test; a look that gets no
            // answer records no position. The test for high also prevents a division by zero.
            // Position 130 in a range up to 520 is recorded as 250.
            if (SendMessageTimeoutW(bar.window, PBM_GETPOS, 0, 0, SMTO_NORMAL, 1000, &position) &&
                SendMessageTimeoutW(bar.window, PBM_GETRANGE, FALSE, 0, SMTO_NORMAL, 1000, &high) && high > 0)
                seen.positions.push_back(static_cast<int>(position * 1000 / high));
        }
        for (const auto& control : now.controls_of(L"Static")) {
            // Only the line recorded last is compared, so a line that comes back after another one
            // is recorded again.
            if (!seen.lines.empty() && seen.lines.back() == control.text) continue;
            seen.lines.push_back(control.text);
            if (each) each(now);
            screenshot(shot_name + "-" + std::to_string(seen.lines.size()), progress.window);
        }
        Sleep(poll_ms);
    }
    ADD_FAILURE() << "the progress window stayed";
    return seen;
}

DialogWindow ProgramWindows::expand(const DialogWindow& dialog, const std::string& shot_name)
{
    // The expander is the task dialog's owner-drawn button.
    const DialogControl* expander = nullptr;
    for (const auto& c : dialog.controls)
        if (_wcsicmp(c.class_name.c_str(), L"Button") == 0 && (c.style & BS_TYPEMASK) == BS_OWNERDRAW) expander = &c;
    if (expander == nullptr) {
        ADD_FAILURE() << "no expander in\n" << dialog.dump();
        return dialog;
    }
    // Opening the details adds a static with text, so a higher count is the sign that they show.
    // The dialog must be passed in closed, since a click on an open expander would close it.
    const size_t texts_before = dialog.static_texts().size();
    PostMessageW(expander->window, BM_CLICK, 0, 0);
    for (DWORD waited = 0; waited < patience_ms; waited += poll_ms) {
        Sleep(poll_ms);
        DialogWindow expanded = read_window(dialog.window);
        if (expanded.static_texts().size() > texts_before) {
            Sleep(150);  // let it finish drawing
            if (!shot_name.empty()) screenshot(shot_name, dialog.window);
            // Read once more, because the earlier copy may have caught the dialog in the middle of
            // its new layout.
            return read_window(dialog.window);
        }
    }
    ADD_FAILURE() << "the details did not show in\n" << dialog.dump();
    return dialog;
}

ProgramWindows::Details ProgramWindows::open_details(const DialogWindow& dialog, const std::string& shot_name)
{
    Details details;
    // The presence of this button decides which of the two ways the details are shown.
    const DialogControl* button = dialog.control(1004);
    if (button == nullptr) {
        const size_t before = dialog.static_texts().size();
        details.window = expand(dialog, shot_name);
        const std::vector<std::wstring> texts = details.window.static_texts();
        // The details are the last static text once expanded. If expanding failed, the count has
        // not grown and the text stays empty, so the content is not mistaken for the details.
        if (texts.size() > before) details.text = texts.back();
        return details;
    }
    press(dialog, 1004);
    details.separate = true;
    details.window = next_window(L"KelvaneDetails", shot_name);
    // an edit control of another process tells its text only when asked
    for (const auto& edit : details.window.controls_of(L"Edit")) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(edit.window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length);
        // WM_GETTEXT counts the terminator in the buffer size but not in its answer, hence one
        // place more here and the cut to copied afterwards.
        std::wstring text(length + 1, L'\0');
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(edit.window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                            10000, &copied);
        text.resize(copied);
        // An edit control breaks lines with "\r\n"; without the "\r" the text can be compared with
        // one that uses "\n" alone.
        for (const wchar_t c : text)
            if (c != L'\r') details.text += c;
    }
    return details;
}

void ProgramWindows::press(const DialogWindow& dialog, int id)
{
    const DialogControl* button = dialog.control(id);
    if (button == nullptr) {
        ADD_FAILURE() << "no button " << id << " in\n" << dialog.dump();
        return;
    }
    // Posted and not sent: the click may open another modal box, and a sent message would not
    // return until that one closed. The button has therefore not acted yet when this returns.
    PostMessageW(button->window, BM_CLICK, 0, 0);
}

void ProgramWindows::close(const DialogWindow& dialog) { PostMessageW(dialog.window, WM_CLOSE, 0, 0); }

void ProgramWindows::close_and_wait(const DialogWindow& window)
{
    close(window);
    for (DWORD waited = 0; waited < patience_ms && IsWindow(window.window); waited += poll_ms) Sleep(poll_ms);
    if (IsWindow(window.window)) ADD_FAILURE() << "the window stayed after WM_CLOSE:\n" << window.dump();
}

void ProgramWindows::choose_folder(const DialogWindow& picker, const std::wstring& folder)
{
    const DialogControl* field = nullptr;
    // Takes the first visible edit field at any depth, as control would look only at direct
    // children.
    for (const auto& c : picker.controls)
        if (_wcsicmp(c.class_name.c_str(), L"Edit") == 0 && (c.style & WS_VISIBLE) != 0) {
            field = &c;
            break;
        }
    if (field == nullptr) {
        ADD_FAILURE() << "no name field in\n" << picker.dump();
        return;
    }
    DWORD_PTR ignored = 0;
    // Sent, so that the folder stands in the field before the click on OK is posted; the system
    // also carries the text over to the other process, which a posted message could not do.
    SendMessageTimeoutW(field->window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()), SMTO_NORMAL, 10000,
                        &ignored);
    press(picker, IDOK);
}

// Returns -1 when the program never started or does not end in time. The code is read only after
// the wait has succeeded, so it cannot be the placeholder of a running process.
int ProgramWindows::exit_code()
{
    if (process_.hProcess == nullptr) return -1;
    if (WaitForSingleObject(process_.hProcess, patience_ms) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

void ProgramWindows::set_screenshot_folder(const std::string& folder) { screenshot_folder_ = folder; }

void ProgramWindows::crop_screenshots_to_windows() { crop_ = true; }

void ProgramWindows::screenshot(const std::string& name, HWND window)
{
    // ImageMagick's import takes the picture from the X display; without it there are none.
    if (screenshot_folder_.empty() || GetFileAttributesW(L"Z:\\usr\\bin\\import") == INVALID_FILE_ATTRIBUTES) return;
    // Named by the screen, so that a test's screenshots keep their names from run to run, also across
    // the starts of the program in one test; a name used again in the folder gets " 2", " 3", ...
    static std::map<std::string, int> taken;
    // The first use gives 1 and no suffix. The map is static, so the count goes on across all
    // ProgramWindows objects of this test process.
    const int uses = ++taken[screenshot_folder_ + "/" + name];
    const std::wstring file =
        utf8_to_wide(screenshot_folder_ + "/" + name + (uses > 1 ? " " + std::to_string(uses) : "") + ".png");
    // A picture left by an earlier run would satisfy the wait below at once.
    DeleteFileW(file.c_str());
    std::wstring crop;
    RECT bounds{};
    if (crop_ && window != nullptr && GetWindowRect(window, &bounds)) {
        // the window and a few pixels around it
        const LONG around = 4;
        // Cut off at the screen's edge, and the size is reckoned from the corrected corner: a
        // window from 2 to 302 gives left 0 and width 306, so the margin on the right stays 4
        // pixels.
        const LONG left = std::max(0L, bounds.left - around);
        const LONG top = std::max(0L, bounds.top - around);
        crop = L" -crop " + std::to_wstring(bounds.right + around - left) + L"x" +
               std::to_wstring(bounds.bottom + around - top) + L"+" + std::to_wstring(left) + L"+" +
               std::to_wstring(top) + L" +repage";
    }
    run_process(L"Z:\\usr\\bin\\import", L"import -window root" + crop + L" \"" + file + L"\"");
    // Wine does not wait for a Unix program: wait for the picture before the window changes.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Waits for up to 200 * 25 ms = 5 seconds. A picture that does not come is passed over and
    // does not fail the test.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0) break;
        Sleep(25);
    }
    // A size above zero shows only that writing has begun; the pause leaves time for the rest.
    Sleep(100);
}

}  // namespace kelvane::tests
