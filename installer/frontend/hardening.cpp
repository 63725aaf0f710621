#include "frontend/hardening.h"

#include <windows.h>

namespace kelvane {

RedirectionTrust enforce_redirection_trust()
{
    using SetPolicy = BOOL(WINAPI*)(int policy, void* buffer, SIZE_T length);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set_policy = kernel == nullptr ? nullptr
                                              : reinterpret_cast<SetPolicy>(reinterpret_cast<void*>(
                                                    GetProcAddress(kernel, "SetProcessMitigationPolicy")));
    if (set_policy == nullptr) return RedirectionTrust::not_offered;
    constexpr int redirection_trust_policy = 16;  // ProcessRedirectionTrustPolicy
    DWORD flags = 1;                              // EnforceRedirectionTrust
    if (set_policy(redirection_trust_policy, &flags, sizeof(flags))) return RedirectionTrust::enforced;
    // Windows before the policy knows the call but not this policy: it answers ERROR_INVALID_PARAMETER
    // (or ERROR_NOT_SUPPORTED). Any other refusal is reported as such; either way the run goes on,
    // safe without the guard (see hardening.h).
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ? RedirectionTrust::not_offered
                                                                             : RedirectionTrust::refused;
}

}  // namespace kelvane
