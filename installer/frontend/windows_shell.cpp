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

// The left or top edge that puts a window of `size` at `wanted` and inside [low, high) where it fits,
// at `low` where it does not.
int edge_inside(int wanted, int size, int low, int high) { return std::max(low, std::min(wanted, high - size)); }

void move_window(HWND window, int x, int y)
{
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    remember_window(window);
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
