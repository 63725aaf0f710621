// One installation or restore at a time: the lock of a Unity installation and of a project, a
// second run refused before any change, two runs of the program started together, and a project
// that the Unity Editor has open.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "install/restore.h"
#include "demo_layout.h"
#include "foundation/messages.h"
#include "files/operation_lock.h"
#include "foundation/paths.h"
#include "files/reading.h"
#include "foundation/text.h"
#include "install/install.h"
#include "support/held_files.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

std::wstring lower_case(std::wstring text)
{
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The lock another run holds: its named object, in Global\ or Local\.
class OtherRunsLock {
public:
    OtherRunsLock(const std::wstring& name_space, const std::wstring& folder)
        : object_(CreateMutexW(nullptr, FALSE, (name_space + operation_lock_name(folder)).c_str()))
    {
    }
    ~OtherRunsLock() { CloseHandle(object_); }
    OtherRunsLock(const OtherRunsLock&) = delete;
    OtherRunsLock& operator=(const OtherRunsLock&) = delete;

private:
    HANDLE object_;
};

TEST(OperationLock, IsNamedAfterTheLowerCasedCanonicalPathOfTheFolder)
{
    TempFolder temp;
    const std::wstring folder = temp / L"Unity 6000.4.4f1 (Копия)";
    make_folder(folder);
    const std::wstring expected = L"Kelvane-" + utf8_to_wide(sha256_hex(wide_to_utf8(lower_case(folder))));
    EXPECT_EQ(operation_lock_name(folder), expected);
    // another spelling of the same folder meets the same lock
    std::wstring upper = folder;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_EQ(operation_lock_name(upper), expected);
    EXPECT_EQ(operation_lock_name(long_path(folder + L"\\")), expected);
}

// While another run holds the lock of the Unity installation or of the project (in either
// namespace), an installation and a restore stop before they change anything.
TEST(OperationLock, ASecondRunStopsBeforeAnyChange)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const TreeState before = user_state(demo);
    for (const wchar_t* name_space : {L"Global\\", L"Local\\"}) {
        for (const std::wstring& folder : {demo.unity_root, demo.project_folder}) {
            SCOPED_TRACE(wide_to_utf8(name_space + folder));
            const OtherRunsLock other(name_space, folder);
            EXPECT_EQ(install_failure(demo), messages::operation_running + folder);
            EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
            EXPECT_EQ(backup_folders(demo), std::vector<std::wstring>{});
        }
    }
    EXPECT_EQ(install_failure(demo), L"");
    const std::wstring backup = backup_folders(demo).at(0);
    const TreeState installed = user_state(demo);
    for (const std::wstring& folder : {demo.unity_root, demo.project_folder}) {
        const OtherRunsLock other(L"Global\\", folder);
        EXPECT_EQ(failure_text([&] { run_restore(backup); }), messages::operation_running + folder);
        EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(read_file(backup + L"\\status.txt"), "installed_hash_verified\n");
    }
    run_restore(backup);
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

// The backup folders whose installation succeeded, the newest first (by the time of their status).
std::vector<std::wstring> successful_backups_newest_first(const DemoLayout& demo)
{
    std::vector<std::pair<ULONGLONG, std::wstring>> found;
    for (const std::wstring& backup : backup_folders(demo)) {
        const std::wstring status = backup + L"\\status.txt";
        if (!exists(status) || read_file(status) != "installed_hash_verified\n") continue;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(long_path(status).c_str(), GetFileExInfoStandard, &data);
        found.emplace_back((ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime,
                           backup);
    }
    std::sort(found.rbegin(), found.rend());
    std::vector<std::wstring> backups;
    for (const auto& [time, backup] : found) backups.push_back(backup);
    return backups;
}

// Ten pairs of installations of the demo with its packages, each pair started at the same moment:
// whatever each run reports, no byte is lost. A run that fails was stopped by the other's lock
// (exit code 1618) and changed nothing; restoring the successful backups newest first succeeds
// every time and gives back every original file.
TEST(OperationLock, TwoRunsStartedTogetherNeverLoseAByte)
{
    const std::wstring program = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"));
    for (int pair = 0; pair < 10; ++pair) {
        SCOPED_TRACE(pair);
        TempFolder temp;
        TempFolder reports;
        const DemoLayout demo = lay_out_demo(temp.path());
        const TreeState before = user_state(demo);
        std::vector<std::pair<std::wstring, std::wstring>> runs;
        for (int run = 0; run < 2; ++run)
            runs.emplace_back(program, L"Kelvane.exe --install --quiet --packages --path \"" + demo.unity_root +
                                           L"\" --project \"" + demo.project_folder + L"\" --report \"" +
                                           (reports / (L"report" + std::to_wstring(run) + L".txt")) + L"\"");
        const std::vector<int> codes = run_processes_together(runs);
        int succeeded = 0;
        for (int run = 0; run < 2; ++run) {
            const std::string report = read_file(reports / (L"report" + std::to_wstring(run) + L".txt"));
            if (codes[run] == 0) {
                ++succeeded;
                EXPECT_EQ(report.rfind("exit_code=0\n", 0), 0u) << report;
                continue;
            }
            // the code that deployment tools retry
            EXPECT_EQ(codes[run], 1618);
            EXPECT_EQ(report, "exit_code=1618\n" + wide_to_utf8(messages::operation_running + demo.unity_root) + "\n");
        }
        EXPECT_GE(succeeded, 1);
        const std::vector<std::wstring> backups = successful_backups_newest_first(demo);
        EXPECT_EQ(backups.size(), static_cast<std::size_t>(succeeded));
        EXPECT_EQ(backup_folders(demo).size(), backups.size());
        for (const std::wstring& backup : backups) EXPECT_EQ(failure_text([&] { run_restore(backup); }), L"");
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    }
}

// The Unity Editor keeps Temp\UnityLockfile of its open project held: an installation or a
// restore into that project stops before any change; a lock file left behind is no obstacle.
TEST(UnityOpen, InstallAndRestoreWaitForTheEditorToCloseTheProject)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring lock_file = demo.project_folder + L"\\Temp\\UnityLockfile";
    write_file(lock_file, "");
    const TreeState before = user_state(demo);
    const std::wstring refusal = messages::project_open_in_unity + demo.project_folder;
    std::optional<HeldFile> unity(std::in_place, lock_file, 0);
    EXPECT_EQ(install_failure(demo), refusal);
    unity.reset();
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(backup_folders(demo), std::vector<std::wstring>{});

    EXPECT_EQ(install_failure(demo), L"");
    const std::wstring backup = backup_folders(demo).at(0);
    const TreeState installed = user_state(demo);
    unity.emplace(lock_file, FILE_SHARE_READ);
    EXPECT_EQ(failure_text([&] { run_restore(backup); }), refusal);
    EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
    unity.reset();
    run_restore(backup);
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvane::tests
