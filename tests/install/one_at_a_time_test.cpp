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

std::wstring lock_name(const std::wstring& folder)
{
    Folders folders(tests::test_context());
    return operation_lock_name(folders, folder);
}

// The lock another run holds: its named object, in Global\ or Local\.
class OtherRunsLock {
public:
    OtherRunsLock(const std::wstring& name_space, const std::wstring& folder)
        : object_(CreateMutexW(nullptr, FALSE, (name_space + lock_name(folder)).c_str()))
    {
    }
    ~OtherRunsLock() { CloseHandle(object_); }
    OtherRunsLock(const OtherRunsLock&) = delete;
    OtherRunsLock& operator=(const OtherRunsLock&) = delete;

private:
    HANDLE object_;
};

// The lock is named after the folder's identity on its volume (serial number and file ID), so that
// every spelling of one folder meets one lock: another case, a trailing separator, the long form,
// and another drive letter for the same place; another folder gets another lock.
TEST(OperationLock, IsNamedAfterTheIdentityOfTheFolder)
{
    TempFolder temp;
    const std::wstring folder = temp / L"Unity 6000.4.4f1 (Копия)";
    make_folder(folder);
    make_folder(temp / L"Other");
    const HANDLE handle = CreateFileW(long_path(folder).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILE_ID_INFO identity{};
    ASSERT_TRUE(GetFileInformationByHandleEx(handle, FileIdInfo, &identity, sizeof(identity)));
    CloseHandle(handle);
    wchar_t volume[17];
    swprintf(volume, 17, L"%016llx", static_cast<unsigned long long>(identity.VolumeSerialNumber));
    std::wstring expected = L"Kelvane-" + std::wstring(volume) + L"-";
    for (const BYTE byte : identity.FileId.Identifier) {
        wchar_t digits[3];
        swprintf(digits, 3, L"%02x", byte);
        expected += digits;
    }
    EXPECT_EQ(lock_name(folder), expected);
    std::wstring upper = folder;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_EQ(lock_name(upper), expected);
    EXPECT_EQ(lock_name(long_path(folder + L"\\")), expected);
    EXPECT_NE(lock_name(temp / L"Other"), expected);
    // a folder that cannot be opened is named by its path
    const std::wstring missing = temp / L"Missing";
    EXPECT_EQ(lock_name(missing), L"Kelvane-" + utf8_to_wide(sha256_hex(wide_to_utf8(lower_case(missing)))));
}

// The same Unity installation reached through another drive letter (a SUBST drive, a mapped share
// or \\localhost\c$ on Windows; a second letter for drive C: in the prefix's dosdevices here)
// meets the same lock: a second installation that names it so stops before any change.
TEST(DriveRoots, AnotherDriveLetterForTheSameUnityFolderMeetsTheSameLock)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    ASSERT_EQ(demo.unity_root.substr(0, 3), L"C:\\");
    const DriveLetter letter(L'Q', L"C:\\");
    const std::wstring other_spelling = letter.root() + demo.unity_root.substr(3);
    ASSERT_NE(GetFileAttributesW(long_path(other_spelling).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(lock_name(other_spelling), lock_name(demo.unity_root));
    const TreeState before = user_state(demo);
    {
        Folders folders(tests::test_context());
        const OperationLock first_run(folders, {demo.unity_root});
        InstallRequest request = demo_install(demo);
        request.editor_path = other_spelling;
        EXPECT_EQ(failure_text([&] { run_install(request, tests::test_context()); }), messages::operation_running + other_spelling);
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(backup_folders(demo), std::vector<std::wstring>{});
    }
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
        EXPECT_EQ(failure_text([&] { run_restore(backup, tests::test_context()); }), messages::operation_running + folder);
        EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(read_file(backup + L"\\status.txt"), "installed_hash_verified\n");
    }
    run_restore(backup, tests::test_context());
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
    const std::wstring program = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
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
        int installed = 0;  // successes that made a backup: a run that starts after the other one ended finds it done
        for (int run = 0; run < 2; ++run) {
            const std::string report = read_file(reports / (L"report" + std::to_wstring(run) + L".txt"));
            if (codes[run] == 0) {
                ++succeeded;
                EXPECT_EQ(report.rfind("exit_code=0\n", 0), 0u) << report;
                if (report.find(wide_to_utf8(messages::already_installed)) == std::string::npos) ++installed;
                continue;
            }
            // the code that deployment tools retry
            EXPECT_EQ(codes[run], 1618);
            EXPECT_EQ(report, "exit_code=1618\n" + wide_to_utf8(messages::operation_running + demo.unity_root) + "\n");
        }
        EXPECT_GE(succeeded, 1);
        EXPECT_EQ(installed, 1);
        const std::vector<std::wstring> backups = successful_backups_newest_first(demo);
        EXPECT_EQ(backups.size(), static_cast<std::size_t>(installed));
        EXPECT_EQ(backup_folders(demo).size(), backups.size());
        for (const std::wstring& backup : backups) EXPECT_EQ(failure_text([&] { run_restore(backup, tests::test_context()); }), L"");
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
    EXPECT_EQ(failure_text([&] { run_restore(backup, tests::test_context()); }), refusal);
    EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
    unity.reset();
    run_restore(backup, tests::test_context());
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvane::tests
