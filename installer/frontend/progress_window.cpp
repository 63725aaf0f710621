#include "frontend/progress_window.h"

#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <memory>
#include <span>

#include "files/retry.h"
#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "frontend/windows_shell.h"

namespace kelvane {

namespace {

constexpr UINT step_message = WM_APP + 1;  // lParam: the ProgressReport, which the window takes over
constexpr int text_id = 100;
constexpr int bar_id = 101;
// Sizes at 96 dots per inch, scaled to the display's: two lines of text (a step and a package, or
// a long file name, wrap) above the bar.
constexpr int client_width = 440;
constexpr int margin = 16;
constexpr int text_height = 40;
constexpr int bar_height = 20;
constexpr int client_height = margin + text_height + 12 + bar_height + margin;

int scaled(int pixels) { return MulDiv(pixels, static_cast<int>(GetDpiForSystem()), 96); }

// The share of the bar (percent) that each step takes, after the time a release-size installation
// with all 16 package copies and its restore spend in it (bench/install_bench.md).
struct StepShare {
    ProgressStep step;
    int start;
    int end;
};
constexpr StepShare install_shares[] = {{ProgressStep::checking, 0, 5},
                                        {ProgressStep::preparing_packages, 5, 85},
                                        {ProgressStep::backup, 85, 93},
                                        {ProgressStep::replacing_files, 93, 100}};
constexpr StepShare restore_shares[] = {{ProgressStep::checking, 0, 65},
                                        {ProgressStep::replacing_files, 65, 100}};

int bar_position(ProgressOperation operation, ProgressStep step, std::size_t done, std::size_t total)
{
    for (const StepShare& share : operation == ProgressOperation::install ? std::span<const StepShare>(install_shares)
                                                                          : std::span<const StepShare>(restore_shares)) {
        if (share.step != step) continue;
        if (total == 0 || done > total) return share.start;
        return share.start + static_cast<int>((share.end - share.start) * done / total);
    }
    return 0;
}

// One report of the work, posted to the window's thread.
struct ProgressReport {
    std::wstring line;
    int position = 0;
};

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case step_message: {
        const std::unique_ptr<ProgressReport> report(reinterpret_cast<ProgressReport*>(lparam));
        SetDlgItemTextW(window, text_id, report->line.c_str());
        SendDlgItemMessageW(window, bar_id, PBM_SETPOS, static_cast<WPARAM>(report->position), 0);
        return 0;
    }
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
    RECT frame{0, 0, scaled(client_width), scaled(client_height)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    OwnedWindow window(CreateWindowExW(0, progress_window_class, program_title, style, 0, 0,
                                       frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                       instance, nullptr));
    if (!window) return window;
    place_window(window.get());
    const HWND text = CreateWindowExW(0, L"STATIC", progress_step_text(ProgressStep::checking),
                                      WS_CHILD | WS_VISIBLE | SS_LEFT, scaled(margin), scaled(margin),
                                      scaled(client_width - 2 * margin), scaled(text_height),
                                      window.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(text_id)), instance,
                                      nullptr);
    const HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, scaled(margin),
                                     scaled(margin + text_height + 12), scaled(client_width - 2 * margin),
                                     scaled(bar_height), window.get(),
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(bar_id)), instance, nullptr);
    if (font != nullptr) SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    ShowWindow(window.get(), SW_SHOWNORMAL);
    UpdateWindow(window.get());
    return window;
}

// The work of the operation on its own thread, with the sink that hands its reports to the
// window's thread (the last one kept, to show again after a wait for a held file), and its
// failure kept for the caller.
struct Worker {
    const std::function<void(const ProgressSink&)>* work;
    HWND window;
    ProgressOperation operation;
    ProgressReport last;
    std::exception_ptr failure;
};

void post_report(const Worker& worker, const ProgressReport& report)
{
    if (worker.window == nullptr) return;
    auto posted = std::make_unique<ProgressReport>(report);
    if (PostMessageW(worker.window, step_message, 0, reinterpret_cast<LPARAM>(posted.get()))) posted.release();
}

DWORD WINAPI run_worker(void* parameter)
{
    auto& worker = *static_cast<Worker*>(parameter);
    const ProgressSink sink = [&worker](ProgressStep step, std::size_t done, std::size_t total,
                                        const std::wstring& item) {
        worker.last = ProgressReport{progress_line(step, item), bar_position(worker.operation, step, done, total)};
        post_report(worker, worker.last);
    };
    // while a step waits for a held file, the window says so; then the step's line comes back
    const HeldFileNotice notice([&worker](const std::wstring& path) {
        post_report(worker, path.empty() ? worker.last : ProgressReport{held_file_line(path), worker.last.position});
    });
    try {
        (*worker.work)(sink);
    } catch (...) {
        worker.failure = std::current_exception();
    }
    return 0;
}

}  // namespace

const wchar_t* progress_step_text(ProgressStep step)
{
    switch (step) {
    case ProgressStep::checking: return L"Проверка файлов…";
    case ProgressStep::preparing_packages: return L"Подготовка пакетов…";
    case ProgressStep::backup: return L"Создание резервной копии…";
    case ProgressStep::replacing_files: return L"Замена файлов…";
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

void run_with_progress_window(ProgressOperation operation, const std::function<void(const ProgressSink&)>& work)
{
    const OwnedFont font = message_font();
    Worker worker{&work, nullptr, operation, ProgressReport{progress_step_text(ProgressStep::checking), 0}, nullptr};
    {
        const OwnedWindow window = create_progress_window(font.get());
        const HWND target = window.get();
        worker.window = target;
        const KernelObject thread(CreateThread(nullptr, 0, run_worker, &worker, 0, nullptr));
        if (thread)
            wait_pumping_messages(thread.get());
        else
            run_worker(&worker);  // no thread to be had: the window stands still, the work is the same
        if (target != nullptr) {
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
