// Test-only host, never shipped: installs the demo with package translation and ends its own
// process, as a crash would, just before its k-th file-system change.
// Usage: install_kill_host <k> <Unity folder> <project folder>; exit code 99 when it was ended.
#include <windows.h>

#include <string>

#include "install/transaction.h"
#include "support/test_support.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) return 2;
    kelvane::install_settings() = kelvane::InstallSettings{false, true};
    kelvane::tests::FaultInjection changes;
    changes.before_change(std::stoi(argv[1]), [] { TerminateProcess(GetCurrentProcess(), 99); });
    std::wstring notes;
    try {
        kelvane::run_install(argv[2], argv[3], notes);
    } catch (...) {
        return 1;
    }
    return 0;
}
