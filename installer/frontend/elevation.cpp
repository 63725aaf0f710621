#include "frontend/elevation.h"

#include <windows.h>
#include <shellapi.h>
#include <winnetwk.h>

#include <vector>

#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "frontend/shell.h"

namespace kelvane {

namespace {

// A SUBST drive leads to another drive letter at most this often before the chain counts as a loop.
constexpr int max_drive_steps = 8;

bool is_drive_path(const std::wstring& path)
{
    const wchar_t letter = path.size() >= 2 ? static_cast<wchar_t>(path[0] | 0x20) : L'\0';
    return letter >= L'a' && letter <= L'z' && path[1] == L':' && (path.size() == 2 || path[2] == L'\\');
}

bool is_unc_path(const std::wstring& path) { return path.rfind(L"\\\\", 0) == 0; }

// The folder a SUBST drive stands for, from its device target, "\??\C:\folder" or
// "\??\UNC\server\share\folder"; empty when the rest of the target names no such folder.
std::wstring substitute_folder(const std::wstring& target)
{
    const std::wstring folder = target.substr(4);
    if (folder.rfind(L"UNC\\", 0) == 0) return L"\\\\" + folder.substr(4);
    return is_drive_path(folder) ? folder : std::wstring();
}

}  // namespace

bool token_is_elevated_admin()
{
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                  0, 0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

int start_elevated_and_wait(const std::wstring& parameters)
{
    std::vector<wchar_t> executable(32768);
    const DWORD length = GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0 || length >= executable.size()) throw_operation_error(messages::elevation_failed);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"runas";
    info.lpFile = executable.data();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        if (GetLastError() == ERROR_CANCELLED) return 2;
        throw_operation_error(messages::elevation_failed);
    }
    FileHandle process(info.hProcess);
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

std::wstring path_for_elevated_copy(const std::wstring& path)
{
    std::wstring reachable = path;
    for (int step = 0; step < max_drive_steps; ++step) {
        if (!is_drive_path(reachable)) return reachable;  // a UNC path: the same for every session
        const std::wstring drive = reachable.substr(0, 2);
        if (shell_calls().drive_type(drive + L"\\") == DRIVE_REMOTE) {
            const std::wstring unc = shell_calls().universal_name(reachable);
            if (is_unc_path(unc)) return unc;
            break;
        }
        // A volume ("\Device\HarddiskVolume3") is the same for every session. A drive whose target
        // cannot be read is no SUBST drive either: Windows reads the target of every drive letter
        // that exists (Wine not always of a letter added while its server runs).
        const std::wstring target = shell_calls().dos_device_target(drive);
        if (target.rfind(L"\\??\\", 0) != 0) return reachable;
        const std::wstring folder = substitute_folder(target);
        if (folder.empty()) break;
        reachable = reachable.size() > 3 ? append_path(folder, reachable.substr(3)) : folder;
    }
    throw_operation_error(messages::session_drive_refused + path);
}

int relaunch_elevated(const RunOptions& options)
{
    RunOptions elevated = options;
    elevated.editor_path = path_for_elevated_copy(options.editor_path);
    if (!options.project_path.empty()) elevated.project_path = path_for_elevated_copy(options.project_path);
    return run_elevated(relaunch_parameters(elevated));
}

bool is_elevated_admin() { return shell_calls().is_elevated_admin(); }

int run_elevated(const std::wstring& parameters) { return shell_calls().run_elevated(parameters); }

}  // namespace kelvane
