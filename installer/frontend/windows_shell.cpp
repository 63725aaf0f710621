#include "frontend/windows_shell.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <winnetwk.h>

#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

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

}  // namespace

int system_message_box(const std::wstring& text, unsigned int style)
{
    return MessageBoxW(nullptr, text.c_str(), program_title, style);
}

TaskDialogAnswer system_task_dialog(const TaskDialogRequest& request)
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
    if (FAILED(dialog->Show(nullptr))) return {};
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
