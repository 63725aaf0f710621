#include "frontend/windows_shell.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <winnetwk.h>

#include <algorithm>

#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// Where the window shown last stood, for the monitor of the next one.
struct PreviousWindow {
    bool known = false;
    RECT rect{};
};
PreviousWindow previous_window;

// The work area of the monitor of the window shown last (at first: of the window in the
// foreground, which is where the user started the program, else of the primary monitor).
RECT anchor_work_area()
{
    HMONITOR monitor = nullptr;
    if (previous_window.known)
        monitor = MonitorFromRect(&previous_window.rect, MONITOR_DEFAULTTOPRIMARY);
    else
        monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The left or top edge that puts a window of `size` at `wanted` and inside [low, high) where it fits,
// at `low` where it does not.
int edge_inside(int wanted, int size, int low, int high) { return std::max(low, std::min(wanted, high - size)); }

void move_window(HWND window, int x, int y)
{
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    remember_window(window);
}

void show_scrolling_details(HWND owner, const std::wstring& text);

// Opens the folder in Explorer; a failure is told in a box.
void open_folder_in_explorer(const std::wstring& folder)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.lpVerb = L"open";
    info.lpFile = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) system_message_box(messages::folder_open_failed + folder, MB_OK | MB_ICONERROR);
}

// a timer of the dialog window that its own timers (which start at 1) do not meet
constexpr UINT_PTR regrown_timer = 0x4B454C;

// After the details open or close the dialog has its new size only once the layout is done.
void CALLBACK keep_regrown_dialog_inside(HWND window, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(window, timer);
    keep_in_work_area(window);
}

// A task dialog as shown: its request, and the details that go to a window of their own when they
// do not fit the work area (empty when they sit behind the expander).
struct ShownTaskDialog {
    const TaskDialogRequest* request;
    std::wstring scrolled_details;
};

// Places the dialog when it is shown and again when its details open, notes where it was left,
// lets a button that opens a folder do so and keep the dialog open, and the details button show
// the details that scroll.
HRESULT CALLBACK task_dialog_callback(HWND window, UINT notification, WPARAM wparam, LPARAM, LONG_PTR data)
{
    switch (notification) {
    case TDN_CREATED: place_window(window); return S_OK;
    case TDN_EXPANDO_BUTTON_CLICKED: SetTimer(window, regrown_timer, 10, keep_regrown_dialog_inside); return S_OK;
    case TDN_DESTROYED: remember_window(window); return S_OK;
    case TDN_BUTTON_CLICKED: break;
    default: return S_OK;
    }
    const auto& shown = *reinterpret_cast<const ShownTaskDialog*>(data);
    if (static_cast<int>(wparam) == scrolling_details_button && !shown.scrolled_details.empty()) {
        show_scrolling_details(window, shown.scrolled_details);
        return S_FALSE;
    }
    for (const auto& button : shown.request->buttons) {
        if (button.id == static_cast<int>(wparam) && !button.opens_folder.empty()) {
            open_folder_in_explorer(button.opens_folder);
            return S_FALSE;
        }
    }
    return S_OK;
}

// The message font and the dialog base units a task dialog lays itself out with.
struct DialogMetrics {
    OwnedFont font;
    OwnedFont heading_font;  // the main instruction's: bold, 1.25 times the height
    int base_x = 6;
    int base_y = 13;
};

DialogMetrics dialog_metrics(HDC dc)
{
    DialogMetrics metrics;
    NONCLIENTMETRICSW nonclient{};
    nonclient.cbSize = sizeof(nonclient);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(nonclient), &nonclient, 0)) return metrics;
    metrics.font = OwnedFont(CreateFontIndirectW(&nonclient.lfMessageFont));
    LOGFONTW heading = nonclient.lfMessageFont;
    heading.lfHeight = heading.lfHeight * 5 / 4;
    heading.lfWeight = FW_BOLD;
    metrics.heading_font = OwnedFont(CreateFontIndirectW(&heading));
    const HGDIOBJ before = SelectObject(dc, metrics.font.get());
    TEXTMETRICW text{};
    SIZE letters{};
    static const wchar_t alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (GetTextMetricsW(dc, &text) && GetTextExtentPoint32W(dc, alphabet, 52, &letters)) {
        metrics.base_x = std::max(1, static_cast<int>((letters.cx / 26 + 1) / 2));
        metrics.base_y = std::max(1, static_cast<int>(text.tmHeight));
    }
    SelectObject(dc, before);
    return metrics;
}

int text_height(HDC dc, HFONT font, const std::wstring& text, int width)
{
    if (text.empty()) return 0;
    const HGDIOBJ before = SelectObject(dc, font);
    RECT rect{0, 0, std::max(width, 1), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_LEFT | DT_NOPREFIX);
    SelectObject(dc, before);
    return rect.bottom - rect.top;
}

int text_width(HDC dc, HFONT font, const std::wstring& text)
{
    const HGDIOBJ before = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, before);
    return size.cx;
}

// The height of the dialog `width` pixels wide with its details open: frame and caption, icon,
// texts, expander and the rows of buttons, with the spacing of a task dialog (5 dialog units).
int opened_dialog_height(HDC dc, const DialogMetrics& metrics, const TaskDialogRequest& request,
                         const std::vector<std::wstring>& button_texts, int width)
{
    const int spacing_x = MulDiv(5, metrics.base_x, 4);
    const int spacing_y = MulDiv(5, metrics.base_y, 8);
    const bool icon = request.information || request.warning;
    const int text_left = spacing_x + (icon ? GetSystemMetrics(SM_CXICON) + spacing_x : 0);
    const int text_width_available = width - text_left - spacing_x;
    int height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + 2 * spacing_y;
    int texts = text_height(dc, metrics.heading_font.get(), request.main_instruction, text_width_available) +
                text_height(dc, metrics.font.get(), request.content, text_width_available) + 2 * spacing_y;
    if (icon) texts = std::max(texts, GetSystemMetrics(SM_CYICON) + spacing_y);
    height += texts;
    const int button_height = MulDiv(14, metrics.base_y, 8);
    if (!request.expanded_information.empty())
        height += text_height(dc, metrics.font.get(), request.expanded_information, text_width_available) +
                  button_height + 2 * spacing_y;
    int rows = 1;
    int row_width = spacing_x;
    for (const std::wstring& text : button_texts) {
        const int button = std::max(MulDiv(50, metrics.base_x, 4), text_width(dc, metrics.font.get(), text) + 2 * spacing_x);
        if (row_width + button + spacing_x > width && row_width > spacing_x) {
            ++rows;
            row_width = spacing_x;
        }
        row_width += button + spacing_x;
    }
    return height + rows * (button_height + spacing_y);
}

// The width of a task dialog in dialog units, and whether it then stays within the height of the
// work area with its details open.
struct DialogWidth {
    UINT width = 240;
    bool fits = true;
};

// The narrowest width (at least 240 dialog units, at most the work area's width) at which the
// dialog with its details open stays within the height of the work area it opens on.
DialogWidth task_dialog_width(const TaskDialogRequest& request, const std::vector<std::wstring>& button_texts)
{
    constexpr UINT step = 40;
    const RECT work = anchor_work_area();
    DialogWidth chosen;
    const HDC dc = GetDC(nullptr);
    if (dc == nullptr) return chosen;
    const DialogMetrics metrics = dialog_metrics(dc);
    if (metrics.font && metrics.heading_font) {
        // a sixth of the height is left free for what the estimate misses
        const int room = (work.bottom - work.top) * 5 / 6;
        for (UINT width = chosen.width;; width += step) {
            const int pixels = MulDiv(static_cast<int>(width), metrics.base_x, 4);
            if (pixels > work.right - work.left) break;
            chosen.width = width;
            chosen.fits = opened_dialog_height(dc, metrics, request, button_texts, pixels) <= room;
            if (chosen.fits) break;
        }
    }
    ReleaseDC(nullptr, dc);
    return chosen;
}

// The width in dialog units at which no line of the text wraps in the dialog's font, with room for
// the icon and the margins beside it; at most nine tenths of the work area's width.
UINT width_fitting_lines(const std::wstring& text)
{
    const HDC dc = GetDC(nullptr);
    if (dc == nullptr) return 0;
    const DialogMetrics metrics = dialog_metrics(dc);
    int widest = 0;
    for (std::size_t start = 0; metrics.font && start <= text.size();) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        widest = std::max(widest, text_width(dc, metrics.font.get(), text.substr(start, end - start)));
        start = end + 1;
    }
    const int beside = MulDiv(96, GetDeviceCaps(dc, LOGPIXELSX), 96);  // the icon and the margins
    ReleaseDC(nullptr, dc);
    const RECT work = anchor_work_area();
    const int pixels = std::min(widest + beside, static_cast<int>(work.right - work.left) * 9 / 10);
    return static_cast<UINT>(MulDiv(pixels, 4, metrics.base_x));
}

LRESULT CALLBACK details_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if ((message == WM_COMMAND && LOWORD(wparam) == IDOK) || message == WM_CLOSE ||
        (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL)) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Details too long for the work area, in a window of their own over the dialog: a read-only text
// that scrolls, no taller than the work area, and an OK button. Returns when it is closed.
void show_scrolling_details(HWND owner, const std::wstring& text)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    register_window_class(details_window_class, details_window_procedure, IDC_ARROW);

    std::wstring shown;  // the edit control breaks lines at "\r\n"
    for (const wchar_t c : text) shown += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    const HDC dc = GetDC(nullptr);
    const DialogMetrics metrics = dialog_metrics(dc);
    const RECT work = anchor_work_area();
    RECT owner_rect{};
    GetWindowRect(owner, &owner_rect);
    const int margin = MulDiv(7, metrics.base_x, 4);
    const int button_width = MulDiv(50, metrics.base_x, 4);
    const int button_height = MulDiv(14, metrics.base_y, 8);
    const int client_width = std::max<int>(owner_rect.right - owner_rect.left, 2 * button_width);
    const int scroll_width = GetSystemMetrics(SM_CXVSCROLL);
    const int text_needed =
        (dc != nullptr && metrics.font ? text_height(dc, metrics.font.get(), text, client_width - 2 * margin - scroll_width)
                                       : 0) +
        metrics.base_y;
    if (dc != nullptr) ReleaseDC(nullptr, dc);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, client_width, 0};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int frame_height = frame.bottom - frame.top;
    // as much of the work area's height as a task dialog may take, a sixth left free
    const int client_height = std::min(text_needed + button_height + 3 * margin,
                                       static_cast<int>(work.bottom - work.top) * 5 / 6 - frame_height);
    const OwnedWindow window(CreateWindowExW(0, details_window_class, program_title, style, 0, 0,
                                             frame.right - frame.left, client_height + frame_height, owner, nullptr,
                                             instance, nullptr));
    if (!window) return;
    const HWND edit = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", shown.c_str(),
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, margin, margin,
        client_width - 2 * margin, client_height - button_height - 3 * margin, window.get(), nullptr, instance, nullptr);
    const HWND ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                    client_width - margin - button_width, client_height - margin - button_height,
                                    button_width, button_height, window.get(),
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
    if (metrics.font) {
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(metrics.font.get()), FALSE);
        SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(metrics.font.get()), FALSE);
    }
    place_window(window.get());
    EnableWindow(owner, FALSE);
    ShowWindow(window.get(), SW_SHOWNORMAL);
    SetFocus(ok);
    const HWND shown_window = window.get();
    MSG message;
    while (IsWindow(shown_window) && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(shown_window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
}

// Places the first top-level window that the thread activates while it is installed (a message
// box, the folder picker) and notes where that window was left when it goes.
class PlacementHook {
public:
    PlacementHook() { hook_ = SetWindowsHookExW(WH_CBT, on_event, nullptr, GetCurrentThreadId()); }
    ~PlacementHook()
    {
        if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
        if (placed_ != nullptr && IsWindow(placed_)) remember_window(placed_);
        placed_ = nullptr;
    }
    PlacementHook(const PlacementHook&) = delete;
    PlacementHook& operator=(const PlacementHook&) = delete;

private:
    static LRESULT CALLBACK on_event(int code, WPARAM wparam, LPARAM lparam)
    {
        const HWND window = reinterpret_cast<HWND>(wparam);
        if (code == HCBT_ACTIVATE && placed_ == nullptr && GetParent(window) == nullptr) {
            placed_ = window;
            place_window(window);
        } else if (code == HCBT_DESTROYWND && window == placed_) {
            remember_window(window);
            placed_ = nullptr;
        }
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
    HHOOK hook_ = nullptr;
    static inline HWND placed_ = nullptr;
};

}  // namespace

void place_window(HWND window)
{
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return;
    const RECT work = anchor_work_area();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    move_window(window, edge_inside(work.left + (work.right - work.left - width) / 2, width, work.left, work.right),
                edge_inside(work.top + (work.bottom - work.top - height) / 2, height, work.top, work.bottom));
}

void keep_in_work_area(HWND window)
{
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return;
    const RECT work = anchor_work_area();
    move_window(window, edge_inside(rect.left, rect.right - rect.left, work.left, work.right),
                edge_inside(rect.top, rect.bottom - rect.top, work.top, work.bottom));
}

void remember_window(HWND window)
{
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return;
    previous_window.known = true;
    previous_window.rect = rect;
}

void register_window_class(const wchar_t* name, WNDPROC procedure, const wchar_t* cursor)
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, cursor);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = name;
    RegisterClassExW(&window_class);  // fails harmlessly when an earlier window registered it
}

std::wstring documents_folder()
{
    CoTaskText path;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, path.put())) || !path) return {};
    return std::wstring(path.get());
}

int system_message_box(const std::wstring& text, unsigned int style)
{
    const PlacementHook placement;
    return MessageBoxW(nullptr, text.c_str(), program_title, style);
}

TaskDialogAnswer system_task_dialog(const TaskDialogRequest& request)
{
    std::vector<TASKDIALOG_BUTTON> buttons;
    std::vector<std::wstring> button_texts;
    for (const auto& button : request.buttons) {
        buttons.push_back({button.id, button.text.c_str()});
        button_texts.push_back(button.text);
    }
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    if (request.information) {
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszMainIcon = TD_INFORMATION_ICON;
        button_texts.push_back(L"OK");
    }
    if (request.warning) config.pszMainIcon = TD_WARNING_ICON;
    config.pszWindowTitle = program_title;
    config.pszMainInstruction = request.main_instruction.c_str();
    config.pszContent = request.content.c_str();
    ShownTaskDialog shown{&request, L""};
    DialogWidth width = task_dialog_width(request, button_texts);
    if (!width.fits && !request.expanded_information.empty()) {
        // Details that even the widest dialog cannot hold within the work area scroll in a window
        // of their own, which the details button opens.
        shown.scrolled_details = request.expanded_information;
        buttons.insert(buttons.begin(), {scrolling_details_button, messages::details_button});
        TaskDialogRequest collapsed = request;
        collapsed.expanded_information.clear();
        button_texts.push_back(messages::details_button);
        width = task_dialog_width(collapsed, button_texts);
    } else if (!request.expanded_information.empty()) {
        config.pszExpandedInformation = request.expanded_information.c_str();
        config.pszCollapsedControlText = messages::details_button;
        config.pszExpandedControlText = messages::hide_details_button;
    }
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = request.default_button;
    config.cxWidth = width.width;
    if (request.fit_lines) config.cxWidth = std::max(config.cxWidth, width_fitting_lines(request.content));
    config.pfCallback = task_dialog_callback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&shown);
    TaskDialogAnswer answer;
    answer.pressed = IDCANCEL;
    answer.result = TaskDialogIndirect(&config, &answer.pressed, nullptr, nullptr);
    return answer;
}

std::wstring system_folder_picker(const std::wstring& title, const std::wstring& start_folder)
{
    ComPointer<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                reinterpret_cast<void**>(dialog.put()))))
        throw_operation_error(messages::folder_picker_failed);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(title.c_str());
    if (!start_folder.empty()) {
        ComPointer<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(start_folder.c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(start.put()))))
            dialog->SetFolder(start.get());
    }
    {
        const PlacementHook placement;
        if (FAILED(dialog->Show(nullptr))) return {};
    }
    ComPointer<IShellItem> item;
    if (FAILED(dialog->GetResult(item.put()))) return {};
    CoTaskText name;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, name.put())) || !name) return {};
    return std::wstring(name.get());
}

bool token_is_elevated_admin()
{
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    OwnedSid administrators;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                  0, 0, 0, administrators.put()))
        return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators.get(), &member)) member = FALSE;
    return member != FALSE;
}

std::wstring running_program_file()
{
    std::vector<wchar_t> executable(32768);
    const DWORD length = GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0 || length >= executable.size()) return {};
    return std::wstring(executable.data(), length);
}

int start_elevated_and_wait(const std::wstring& parameters)
{
    const std::wstring executable = running_program_file();
    if (executable.empty()) throw_operation_error(messages::elevation_failed);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"runas";
    info.lpFile = executable.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        if (GetLastError() == ERROR_CANCELLED) return 2;
        throw_operation_error(messages::elevation_failed);
    }
    const KernelObject process(info.hProcess);
    wait_pumping_messages(process.get());
    DWORD code = 1;
    if (!GetExitCodeProcess(process.get(), &code)) code = 1;
    return static_cast<int>(code);
}

unsigned int system_drive_type(const std::wstring& root) { return GetDriveTypeW(root.c_str()); }

std::wstring network_universal_name(const std::wstring& path)
{
    std::vector<BYTE> buffer(4096);
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD result = WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    if (result == ERROR_MORE_DATA) {
        buffer.resize(size);
        result = WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    }
    if (result != NO_ERROR) return {};
    const wchar_t* name = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data())->lpUniversalName;
    return name != nullptr ? std::wstring(name) : std::wstring();
}

std::wstring dos_device_target(const std::wstring& drive)
{
    std::vector<wchar_t> targets(32768);
    if (QueryDosDeviceW(drive.c_str(), targets.data(), static_cast<DWORD>(targets.size())) == 0) return {};
    return std::wstring(targets.data());
}


void wait_pumping_messages(HANDLE handle)
{
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) return;
        if (woken != WAIT_OBJECT_0 + 1) {
            // The wait itself failed: wait on without the messages rather than spin.
            WaitForSingleObject(handle, INFINITE);
            return;
        }
    }
}

}  // namespace kelvane
