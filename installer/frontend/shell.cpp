#include "frontend/shell.h"

#include <windows.h>

namespace kelvane {

const ShellCalls& real_shell_calls()
{
    static const ShellCalls calls{system_message_box,       system_task_dialog,      system_folder_picker,
                                  run_with_progress_window, token_is_elevated_admin, start_elevated_and_wait,
                                  system_drive_type,        network_universal_name,  dos_device_target};
    return calls;
}

ShellCalls& shell_calls()
{
    static ShellCalls calls = real_shell_calls();
    return calls;
}

int show_message(const std::wstring& text, unsigned int style) { return shell_calls().show_message(text, style); }

void show_information(const std::wstring& text) { show_message(text, MB_OK | MB_ICONINFORMATION); }

void show_error(const std::wstring& text) { show_message(readable_paths(text), MB_OK | MB_ICONERROR); }

std::wstring readable_paths(const std::wstring& text)
{
    static const std::wstring network = L"\\\\?\\UNC\\";
    static const std::wstring local = L"\\\\?\\";
    std::wstring readable;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, network.size(), network) == 0) {
            readable += L"\\\\";
            at += network.size();
        } else if (text.compare(at, local.size(), local) == 0) {
            at += local.size();
        } else {
            readable += text[at++];
        }
    }
    return readable;
}

TaskDialogAnswer show_task_dialog(const TaskDialogRequest& request) { return shell_calls().show_task_dialog(request); }

std::wstring pick_folder(const std::wstring& title, const std::wstring& start_folder)
{
    return shell_calls().pick_folder(title, start_folder);
}

void run_with_progress(ProgressOperation operation, const OperationContext& context, const ProgressWork& work)
{
    shell_calls().run_with_progress(operation, context, work);
}

bool is_elevated_admin() { return shell_calls().is_elevated_admin(); }

int run_elevated(const std::wstring& parameters) { return shell_calls().run_elevated(parameters); }

}  // namespace kelvane
