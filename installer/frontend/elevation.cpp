#include "frontend/elevation.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "foundation/handles.h"
#include "foundation/text.h"
#include "frontend/shell.h"

namespace kelvane {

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
    if (length == 0 || length >= executable.size()) throw_operation_error(L"Не удалось получить права администратора.");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"runas";
    info.lpFile = executable.data();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        if (GetLastError() == ERROR_CANCELLED) return 2;
        throw_operation_error(L"Не удалось получить права администратора.");
    }
    FileHandle process(info.hProcess);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 1;
    if (!GetExitCodeProcess(process.get(), &code)) code = 1;
    return static_cast<int>(code);
}

bool is_elevated_admin() { return shell_calls().is_elevated_admin(); }

int run_elevated(const std::wstring& parameters) { return shell_calls().run_elevated(parameters); }

}  // namespace kelvane
