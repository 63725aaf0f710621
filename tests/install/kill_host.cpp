// Test-only host, never shipped: installs the demo with package translation and ends its own
// process, as a crash would, just before one of its file-system changes: the k-th, or the one a
// name gives ("move:\\prepared\\com.unity.burst"), under the emulated Windows rules; or, with a
// name followed by "+" and a number of microseconds, that long after the named change began, from
// a thread of its own, wherever the operation's threads are then.
// Usage: install_kill_host <k or name[+microseconds]> <Unity folder> <project folder>
// [restore|uninstall]; exit code 99 when it was ended. With "restore" it restores the newest
// finished installation of the Unity folder instead, with "uninstall" it takes every one out.
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "backup/backup_search.h"
#include "install/install.h"
#include "install/restore.h"
#include "install/uninstall.h"
#include "support/test_support.h"
#include "support/windows_rules.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4 && argc != 5) return 2;
    const std::wstring operation = argc == 5 ? argv[4] : L"install";
    const kelvane::tests::WindowsRules windows;
    kelvane::tests::FaultInjection changes;
    const std::wstring moment = argv[1];
    const auto end_process = [] { TerminateProcess(GetCurrentProcess(), 99); };
    const std::size_t plus = moment.find(L'+');
    if (moment.find(L':') == std::wstring::npos) {
        changes.before_change(std::stoi(moment), end_process);
    } else if (plus == std::wstring::npos) {
        changes.before(kelvane::tests::named_change(moment), end_process);
    } else {
        const long long delay = std::stoll(moment.substr(plus + 1));
        changes.before(kelvane::tests::named_change(moment.substr(0, plus)), [delay, end_process] {
            std::thread([delay, end_process] {
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                end_process();
            }).detach();
        });
    }
    try {
        if (operation == L"install")
            kelvane::run_install(kelvane::InstallRequest{argv[2], argv[3], false, true}, kelvane::tests::test_context());
        else if (operation == L"restore")
            kelvane::run_restore(kelvane::backup_folder_to_restore(argv[2], kelvane::tests::test_context()), kelvane::tests::test_context());
        else if (operation == L"uninstall")
            return kelvane::run_uninstall(argv[2], kelvane::tests::test_context()).nothing_installed_left() ? 0 : 1;
        else if (operation == L"project")
            return kelvane::run_uninstall(argv[3], kelvane::tests::test_context()).nothing_installed_left() ? 0 : 1;
        else
            return 2;
    } catch (...) {
        return 1;
    }
    return 0;
}
