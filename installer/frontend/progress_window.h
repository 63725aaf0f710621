// The progress window of an installation, a restore or an uninstall: the caption "Кельвейн", a line
// naming the current step and a bar of how far the whole operation is by its bytes. It has no
// buttons and cannot be closed while files change.
#pragma once
#include <functional>
#include <string>

#include "files/operation_context.h"
#include "foundation/progress.h"

namespace kelvane {

enum class ProgressOperation { install, restore };

// The window class, by which a person's tools (and the tests) tell the window apart.
inline constexpr wchar_t progress_window_class[] = L"KelvaneProgress";

// The line the window shows while the step runs.
const wchar_t* progress_step_text(ProgressStep step);
// The same, with the part in work named after it ("Подготовка пакетов… com.unity.timeline").
std::wstring progress_line(ProgressStep step, const std::wstring& item);
// The line while the step waits for the file at `path` that another program holds
// ("Файл занят другой программой, ожидание… ProjectVersion.txt").
std::wstring held_file_line(const std::wstring& path);

// Shows the window, runs work on a worker thread while this thread pumps messages, and takes the
// window down when work ends. Work is given `context` with the window's progress sink (the steps
// it reports set the line), its count of bytes (the bar shows how much of the total is done, looked
// at every 50 ms) and held-file notice (the line names the file waited for).
// A failure of work is thrown again here, after the window is gone.
void run_with_progress_window(ProgressOperation operation, const OperationContext& context,
                              const std::function<void(const OperationContext&)>& work);

}  // namespace kelvane
