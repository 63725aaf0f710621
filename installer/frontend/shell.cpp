#include "frontend/shell.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shobjidl.h>

#include <memory>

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

TaskDialogAnswer task_dialog(const TaskDialogRequest& request)
{
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (const auto& button : request.buttons) buttons.push_back({button.id, button.text.c_str()});
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = program_title;
    config.pszMainInstruction = request.main_instruction.c_str();
    config.pszContent = request.content.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = request.default_button;
    TaskDialogAnswer answer;
    answer.pressed = IDCANCEL;
    answer.result = TaskDialogIndirect(&config, &answer.pressed, nullptr, nullptr);
    return answer;
}

std::wstring folder_picker(const std::wstring& title)
{
    ComPointer<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                dialog.out())))
        throw_operation_error(L"Не удалось открыть выбор папки.");
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(title.c_str());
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
    static const ShellCalls calls{message_box, task_dialog, folder_picker, token_is_elevated_admin,
                                  start_elevated_and_wait, system_drive_type, network_universal_name,
                                  dos_device_target};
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

std::wstring pick_folder(const std::wstring& title) { return shell_calls().pick_folder(title); }

}  // namespace kelvane
