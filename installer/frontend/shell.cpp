#include "frontend/shell.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <memory>

#include "foundation/messages.h"
#include "foundation/text.h"
#include "frontend/elevation.h"

namespace kelvane {

namespace {

// Owns one reference of a COM interface.
template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer()
    {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    void** out() { return reinterpret_cast<void**>(&pointer_); }
    Interface** typed_out() { return &pointer_; }

private:
    Interface* pointer_ = nullptr;
};

struct CoTaskMemDelete {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

int message_box(const std::wstring& text, unsigned int style)
{
    return MessageBoxW(nullptr, text.c_str(), program_title, style);
}

// Opens the folder in Explorer; a failure is told in a box.
void open_folder_in_explorer(const std::wstring& folder)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.lpVerb = L"open";
    info.lpFile = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) show_error(messages::folder_open_failed + folder);
}

// A button that opens a folder does so and keeps the dialog open.
HRESULT CALLBACK task_dialog_callback(HWND, UINT notification, WPARAM wparam, LPARAM, LONG_PTR data)
{
    if (notification != TDN_BUTTON_CLICKED) return S_OK;
    const auto& request = *reinterpret_cast<const TaskDialogRequest*>(data);
    for (const auto& button : request.buttons) {
        if (button.id == static_cast<int>(wparam) && !button.opens_folder.empty()) {
            open_folder_in_explorer(button.opens_folder);
            return S_FALSE;
        }
    }
    return S_OK;
}

TaskDialogAnswer task_dialog(const TaskDialogRequest& request)
{
    std::vector<TASKDIALOG_BUTTON> buttons;
    bool opens_folder = false;
    for (const auto& button : request.buttons) {
        buttons.push_back({button.id, button.text.c_str()});
        opens_folder = opens_folder || !button.opens_folder.empty();
    }
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    if (request.information) {
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszMainIcon = TD_INFORMATION_ICON;
    }
    config.pszWindowTitle = program_title;
    config.pszMainInstruction = request.main_instruction.c_str();
    config.pszContent = request.content.c_str();
    if (!request.expanded_information.empty()) {
        config.pszExpandedInformation = request.expanded_information.c_str();
        config.pszCollapsedControlText = L"Подробности";
        config.pszExpandedControlText = L"Скрыть подробности";
    }
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = request.default_button;
    if (opens_folder) {
        config.pfCallback = task_dialog_callback;
        config.lpCallbackData = reinterpret_cast<LONG_PTR>(&request);
    }
    TaskDialogAnswer answer;
    answer.pressed = IDCANCEL;
    answer.result = TaskDialogIndirect(&config, &answer.pressed, nullptr, nullptr);
    return answer;
}

std::wstring folder_picker(const std::wstring& title, const std::wstring& start_folder)
{
    ComPointer<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                dialog.out())))
        throw_operation_error(messages::folder_picker_failed);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(title.c_str());
    if (!start_folder.empty()) {
        ComPointer<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(start_folder.c_str(), nullptr, IID_IShellItem, start.out())))
            dialog->SetFolder(start.get());
    }
    if (FAILED(dialog->Show(nullptr))) return {};
    ComPointer<IShellItem> item;
    if (FAILED(dialog->GetResult(item.typed_out()))) return {};
    wchar_t* name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr) return {};
    const std::unique_ptr<wchar_t, CoTaskMemDelete> owned(name);
    return std::wstring(owned.get());
}

}  // namespace

const ShellCalls& real_shell_calls()
{
    static const ShellCalls calls{message_box,           task_dialog,          folder_picker,
                                  run_with_progress_window, token_is_elevated_admin, start_elevated_and_wait,
                                  system_drive_type,     network_universal_name, dos_device_target};
    return calls;
}

ShellCalls& shell_calls()
{
    static ShellCalls calls = real_shell_calls();
    return calls;
}

int show_message(const std::wstring& text, unsigned int style) { return shell_calls().show_message(text, style); }

void show_information(const std::wstring& text) { show_message(text, MB_OK | MB_ICONINFORMATION); }

void show_error(const std::wstring& text) { show_message(text, MB_OK | MB_ICONERROR); }

TaskDialogAnswer show_task_dialog(const TaskDialogRequest& request) { return shell_calls().show_task_dialog(request); }

std::wstring pick_folder(const std::wstring& title, const std::wstring& start_folder)
{
    return shell_calls().pick_folder(title, start_folder);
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

void run_with_progress(ProgressOperation operation, const std::function<void()>& work)
{
    shell_calls().run_with_progress(operation, work);
}

}  // namespace kelvane
