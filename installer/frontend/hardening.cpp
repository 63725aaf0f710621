#include "frontend/hardening.h"

#include <windows.h>

namespace kelvane {

void enforce_redirection_trust()
{
    using SetPolicy = BOOL(WINAPI*)(int policy, void* buffer, SIZE_T length);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set_policy = kernel == nullptr ? nullptr
                                              : reinterpret_cast<SetPolicy>(reinterpret_cast<void*>(
                                                    GetProcAddress(kernel, "SetProcessMitigationPolicy")));
    if (set_policy == nullptr) return;
    constexpr int redirection_trust_policy = 16;  // ProcessRedirectionTrustPolicy
    DWORD flags = 1;                              // EnforceRedirectionTrust
    set_policy(redirection_trust_policy, &flags, sizeof(flags));
}

}  // namespace kelvane
