// The task dialogs of windows_shell.h: their width chosen so that they fit the work area they open
// on with their details open, their placement as they open and grow, the buttons that open a
// folder, and the window of their own for details too long for any dialog.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/text.h"
#include "frontend/windows_shell.h"

namespace kelvane {

namespace {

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

// One child window of a dialog as the fitting below sees it: where it stands in the dialog's
// client area, and what kind of text it carries.
struct ChildControl {
    HWND window = nullptr;
    RECT rect{};
    bool text = false;    // a static that shows text
    bool button = false;  // a push button
    bool expander = false;  // the owner-drawn button that opens the details
};

std::wstring window_text(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<ChildControl> visible_children(HWND dialog)
{
    std::vector<ChildControl> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;  // the dialog itself may not show yet
        ChildControl control;
        control.window = child;
        GetWindowRect(child, &control.rect);
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&control.rect), 2);
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (_wcsicmp(name, L"Static") == 0) {
            control.text = (style & SS_TYPEMASK) <= SS_RIGHT && GetWindowTextLengthW(child) > 0;
        } else if (_wcsicmp(name, L"Button") == 0) {
            control.button = (style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            control.expander = (style & BS_TYPEMASK) == BS_OWNERDRAW && GetWindowTextLengthW(child) > 0;
        }
        children.push_back(control);
    }
    return children;
}

struct TextSize {
    int cx = 0;
    int cy = 0;
};

// The size the control's text takes in the control's own font: wrapped at `width` for a static,
// on one line for a button.
TextSize measured_text(HWND control, bool wrapped, int width)
{
    const std::wstring text = window_text(control);
    const HDC dc = GetDC(control);
    if (dc == nullptr) return TextSize{};
    const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT rect{0, 0, std::max(width, 1), 0};
    const UINT prefix = (GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_EXPANDTABS | DT_LEFT | prefix | (wrapped ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return TextSize{static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
}

int width_of(const RECT& rect) { return rect.right - rect.left; }
int height_of(const RECT& rect) { return rect.bottom - rect.top; }

}  // namespace

void fit_dialog_to_its_texts(HWND dialog)
{
    std::vector<ChildControl> children = visible_children(dialog);
    RECT client{};
    GetClientRect(dialog, &client);
    const UINT dpi = GetDpiForWindow(dialog);
    const int padding = MulDiv(button_text_padding, static_cast<int>(dpi), 96);
    // the margins the dialog laid out its controls with
    int margin_x = width_of(client);
    int margin_y = height_of(client);
    for (const ChildControl& child : children) {
        margin_x = std::min(margin_x, static_cast<int>(child.rect.left));
        margin_y = std::min(margin_y, static_cast<int>(child.rect.top));
    }
    const RECT work = anchor_work_area();
    RECT frame{};
    GetWindowRect(dialog, &frame);
    const int most_client_width = width_of(work) - (width_of(frame) - width_of(client));

    // wider where a text or a button needs it (a word that cannot wrap, a long button label)
    int width = width_of(client);
    for (const ChildControl& child : children) {
        if (child.text)
            width = std::max(width, static_cast<int>(child.rect.left) +
                                        measured_text(child.window, true, width_of(child.rect)).cx + margin_x);
        if (child.button) width = std::max(width, measured_text(child.window, false, 0).cx + 2 * padding + 2 * margin_x);
    }
    width = std::min(width, most_client_width);

    // each text as tall as it needs at its width; what lies below it moves down by as much
    struct Growth {
        LONG below;
        int by;
    };
    std::vector<Growth> growths;
    for (ChildControl& child : children) {
        if (!child.text) continue;
        const TextSize needed = measured_text(child.window, true, width_of(child.rect));
        if (needed.cx > width_of(child.rect)) child.rect.right = std::min<LONG>(child.rect.left + needed.cx, width - margin_x);
        if (needed.cy > height_of(child.rect)) {
            growths.push_back({child.rect.bottom, needed.cy - height_of(child.rect)});
            child.rect.bottom = child.rect.top + needed.cy;
        }
    }
    int grown = 0;
    for (ChildControl& child : children) {
        int by = 0;
        for (const Growth& growth : growths)
            if (child.rect.top >= growth.below) by += growth.by;
        OffsetRect(&child.rect, 0, by);
    }
    for (const Growth& growth : growths) grown += growth.by;

    // the expander as wide as its arrow and its label on one line
    for (ChildControl& child : children) {
        if (!child.expander) continue;
        const TextSize label = measured_text(child.window, false, 0);
        child.rect.right = std::max<LONG>(child.rect.right, child.rect.left + label.cx + label.cy + padding);
    }

    // the push buttons in rows, as wide as their labels, each row at the right edge
    std::vector<ChildControl*> buttons;
    int buttons_left = margin_x;
    LONG buttons_top = LONG_MAX;
    for (ChildControl& child : children) {
        if (child.button) {
            buttons.push_back(&child);
            buttons_top = std::min(buttons_top, child.rect.top);
        }
    }
    for (const ChildControl& child : children)  // the expander stands left of the first row
        if (!child.button && !child.text && !buttons.empty() && child.rect.top <= buttons_top &&
            child.rect.bottom > buttons_top)
            buttons_left = std::max(buttons_left, static_cast<int>(child.rect.right) + margin_x);
    int rows_before = 0;
    int rows = 0;
    if (!buttons.empty()) {
        const int button_height = height_of(buttons.front()->rect);
        std::vector<LONG> row_tops;
        for (const ChildControl* button : buttons)
            if (std::find(row_tops.begin(), row_tops.end(), button->rect.top) == row_tops.end())
                row_tops.push_back(button->rect.top);
        rows_before = static_cast<int>(row_tops.size());
        const int right = width - margin_x;
        std::vector<std::vector<ChildControl*>> laid_out(1);
        int x = buttons_left;
        for (ChildControl* button : buttons) {
            const int button_width = std::min(std::max(static_cast<int>(width_of(button->rect)),
                                                       measured_text(button->window, false, 0).cx + 2 * padding),
                                              right - buttons_left);
            if (x + button_width > right && !laid_out.back().empty()) {
                laid_out.emplace_back();
                x = buttons_left;
            }
            button->rect.left = 0;
            button->rect.right = button_width;
            laid_out.back().push_back(button);
            x += button_width + margin_x;
        }
        rows = static_cast<int>(laid_out.size());
        for (std::size_t row = 0; row < laid_out.size(); ++row) {
            int row_width = -margin_x;
            for (const ChildControl* button : laid_out[row]) row_width += width_of(button->rect) + margin_x;
            int left = right - row_width;
            const LONG top = buttons_top + static_cast<LONG>(row) * (button_height + margin_y);
            for (ChildControl* button : laid_out[row]) {
                const int button_width = width_of(button->rect);
                button->rect = RECT{left, top, left + button_width, top + button_height};
                left += button_width + margin_x;
            }
        }
        grown += (rows - rows_before) * (button_height + margin_y);
    }

    for (const ChildControl& child : children)
        SetWindowPos(child.window, nullptr, child.rect.left, child.rect.top, width_of(child.rect), height_of(child.rect),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    const int wider = width - width_of(client);
    if (wider != 0 || grown != 0)
        SetWindowPos(dialog, nullptr, 0, 0, width_of(frame) + wider, height_of(frame) + grown,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Places the dialog when it is shown and again when its details open, notes where it was left,
// lets a button that opens a folder do so and keep the dialog open, and the details button show
// the details that scroll.
HRESULT CALLBACK task_dialog_callback(HWND window, UINT notification, WPARAM wparam, LPARAM, LONG_PTR data)
{
    switch (notification) {
    case TDN_CREATED:
        fit_dialog_to_its_texts(window);
        place_window(window);
        return S_OK;
    case TDN_EXPANDO_BUTTON_CLICKED:
        fit_dialog_to_its_texts(window);
        SetTimer(window, regrown_timer, 10, keep_regrown_dialog_inside);
        return S_OK;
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

}  // namespace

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

}  // namespace kelvane
