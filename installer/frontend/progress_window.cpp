#include "frontend/progress_window.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/thread_stack.h"
#include "frontend/windows_shell.h"

namespace kelvane {

namespace {

constexpr UINT step_message = WM_APP + 1;  // lParam: the ProgressReport, which the window takes over
constexpr int text_id = 100;
constexpr int bar_id = 101;
// Sizes at 96 dots per inch, scaled to the window's: the margins, the bar, the narrowest width. The
// line above the bar is as tall as two lines of its font (a step and a package, or a long file
// name, wrap), and taller when a line needs more.
constexpr int least_client_width = 440;
constexpr int margin = 16;
constexpr int gap = 12;
constexpr int bar_height = 20;

int scaled(HWND window, int pixels)
{
    const UINT dpi = window != nullptr ? GetDpiForWindow(window) : GetDpiForSystem();
    return MulDiv(pixels, static_cast<int>(dpi), 96);
}

// The height the text takes in the font at the width, wrapped as the line's static wraps it.
int wrapped_height(HWND line, const std::wstring& text, int width)
{
    const HDC dc = GetDC(line);
    if (dc == nullptr) return 0;
    const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(line, WM_GETFONT, 0, 0)));
    RECT rect{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_LEFT | DT_NOPREFIX | DT_EDITCONTROL);
    SelectObject(dc, before);
    ReleaseDC(line, dc);
    return rect.bottom - rect.top;
}

// Lays the window out for the line: the line as tall as it needs (at least two lines of its font),
// the bar below it, the window around them; never narrower or lower than before.
void lay_out_progress(HWND window, const std::wstring& text)
{
    const HWND line = GetDlgItem(window, text_id);
    const HWND bar = GetDlgItem(window, bar_id);
    RECT client{};
    GetClientRect(window, &client);
    const int width = std::max(static_cast<int>(client.right), scaled(window, least_client_width));
    const int line_width = width - 2 * scaled(window, margin);
    const int line_height = std::max(wrapped_height(line, L"Ag\nAg", line_width), wrapped_height(line, text, line_width));
    const int height = std::max(static_cast<int>(client.bottom), scaled(window, margin) + line_height +
                                                                     scaled(window, gap) + scaled(window, bar_height) +
                                                                     scaled(window, margin));
    SetWindowPos(line, nullptr, scaled(window, margin), scaled(window, margin), line_width, line_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(bar, nullptr, scaled(window, margin), height - scaled(window, margin) - scaled(window, bar_height),
                 line_width, scaled(window, bar_height), SWP_NOZORDER | SWP_NOACTIVATE);
    if (width == client.right && height == client.bottom) return;
    RECT frame{0, 0, width, height};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE, 0,
                             GetDpiForWindow(window));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    keep_in_work_area(window);
}

// The bar goes from 0 to bar_range by the bytes of the operation's work, looked at every
// bar_period_ms; it never goes back.
constexpr int bar_range = 1000;
constexpr UINT bar_timer = 1;
constexpr UINT bar_period_ms = 50;

// One report of the work, posted to the window's thread.
struct ProgressReport {
    std::wstring line;
};

// The bar's place for `done` of `total` bytes: at 0 while nothing is planned, at the end with all done.
int bar_position(std::uint64_t done, std::uint64_t total)
{
    if (total == 0) return 0;
    return static_cast<int>(std::min(done, total) * bar_range / total);
}

// Moves the bar to where the count of bytes stands, never back.
void show_bytes(HWND window, const ByteCount& bytes)
{
    const int position = bar_position(bytes.done.load(std::memory_order_relaxed), bytes.total.load(std::memory_order_relaxed));
    const int shown = static_cast<int>(SendDlgItemMessageW(window, bar_id, PBM_GETPOS, 0, 0));
    if (position > shown) SendDlgItemMessageW(window, bar_id, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case step_message: {
        const std::unique_ptr<ProgressReport> report(reinterpret_cast<ProgressReport*>(lparam));
        SetDlgItemTextW(window, text_id, report->line.c_str());
        lay_out_progress(window, report->line);
        return 0;
    }
    case WM_TIMER:
        if (wparam == bar_timer)
            if (const auto* bytes = reinterpret_cast<const ByteCount*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                show_bytes(window, *bytes);
        return 0;
    case WM_CLOSE:  // no way out while files change
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

OwnedFont message_font()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return OwnedFont();
    return OwnedFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

// The window centred where the window before it was, showing the first step; nullptr when it
// cannot be made.
OwnedWindow create_progress_window(HFONT font)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    register_window_class(progress_window_class, window_procedure, IDC_WAIT);

    const DWORD style = WS_POPUP | WS_CAPTION;
    OwnedWindow window(CreateWindowExW(0, progress_window_class, program_title, style, 0, 0, 0, 0, nullptr, nullptr,
                                       instance, nullptr));
    if (!window) return window;
    const HWND text = CreateWindowExW(0, L"STATIC", progress_step_text(ProgressStep::checking),
                                      WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0, 0, 0, 0,
                                      window.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(text_id)), instance,
                                      nullptr);
    const HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window.get(),
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(bar_id)), instance, nullptr);
    if (font != nullptr) SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    lay_out_progress(window.get(), progress_step_text(ProgressStep::checking));
    place_window(window.get());
    SendMessageW(bar, PBM_SETRANGE32, 0, bar_range);
    ShowWindow(window.get(), SW_SHOWNORMAL);
    UpdateWindow(window.get());
    return window;
}

// The work of the operation on its own thread, with the sink that hands its reports to the
// window's thread (the last one kept, to show again after a wait for a held file), and its
// failure kept for the caller.
struct Worker {
    const std::function<void(const OperationContext&)>* work;
    const OperationContext* context;
    HWND window;
    ProgressReport last;
    // the bytes of the work, counted on the worker and the work pool, shown by the window's timer
    ByteCount bytes;
    std::exception_ptr failure;
    // the notice of a held file comes from the work pool's threads as well
    std::mutex last_mutex;
};

void post_report(const Worker& worker, const ProgressReport& report)
{
    if (worker.window == nullptr) return;
    auto posted = std::make_unique<ProgressReport>(report);
    if (PostMessageW(worker.window, step_message, 0, reinterpret_cast<LPARAM>(posted.get()))) posted.release();
}

DWORD WINAPI run_worker(void* parameter)
{
    give_back_stack_below_caller();
    auto& worker = *static_cast<Worker*>(parameter);
    OperationContext context = *worker.context;
    context.bytes = &worker.bytes;
    context.progress = [&worker](ProgressStep step, std::size_t, std::size_t, const std::wstring& item) {
        const std::lock_guard<std::mutex> guard(worker.last_mutex);
        worker.last = ProgressReport{progress_line(step, item)};
        post_report(worker, worker.last);
    };
    // while a step waits for a held file, the window says so; then the step's line comes back
    context.held_file_notice = [&worker](const std::wstring& path) {
        const std::lock_guard<std::mutex> guard(worker.last_mutex);
        post_report(worker, path.empty() ? worker.last : ProgressReport{held_file_line(path)});
    };
    try {
        (*worker.work)(context);
    } catch (...) {
        worker.failure = std::current_exception();
    }
    return 0;
}

}  // namespace

const wchar_t* progress_step_text(ProgressStep step)
{
    switch (step) {
    case ProgressStep::checking: return messages::progress_checking;
    case ProgressStep::preparing_packages: return messages::progress_preparing_packages;
    case ProgressStep::backup: return messages::progress_backup;
    case ProgressStep::replacing_files: return messages::progress_replacing_files;
    case ProgressStep::moving_packages: return messages::progress_moving_packages;
    case ProgressStep::restoring_files: return messages::progress_restoring_files;
    case ProgressStep::verifying: return messages::progress_verifying;
    }
    return L"";
}

std::wstring progress_line(ProgressStep step, const std::wstring& item)
{
    return item.empty() ? std::wstring(progress_step_text(step)) : progress_step_text(step) + (L" " + item);
}

std::wstring held_file_line(const std::wstring& path)
{
    return std::wstring(messages::held_file_waiting) + L" " + last_component(display_path(path));
}

void run_with_progress_window(ProgressOperation, const OperationContext& context,
                              const std::function<void(const OperationContext&)>& work)
{
    const OwnedFont font = message_font();
    Worker worker{&work, &context, nullptr, ProgressReport{progress_step_text(ProgressStep::checking)}, {}, nullptr, {}};
    {
        const OwnedWindow window = create_progress_window(font.get());
        const HWND target = window.get();
        worker.window = target;
        if (target != nullptr) {
            SetWindowLongPtrW(target, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&worker.bytes));
            SetTimer(target, bar_timer, bar_period_ms, nullptr);
        }
        const KernelObject thread(CreateThread(nullptr, 0, run_worker, &worker, 0, nullptr));
        if (thread)
            wait_pumping_messages(thread.get());
        else
            run_worker(&worker);  // no thread to be had: the window stands still, the work is the same
        if (target != nullptr) {
            KillTimer(target, bar_timer);
            show_bytes(target, worker.bytes);
            remember_window(target);
            // reports that came after the last look at the queue
            MSG message;
            while (PeekMessageW(&message, target, step_message, step_message, PM_REMOVE))
                delete reinterpret_cast<ProgressReport*>(message.lParam);
        }
    }
    if (worker.failure) std::rethrow_exception(worker.failure);
}

}  // namespace kelvane
