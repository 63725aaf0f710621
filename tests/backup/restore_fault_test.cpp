// Restores that fail at every file-system change they make: each is rolled back, and the message
// says whether the rollback was complete.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "install/restore.h"
#include "backup_fixture.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/retry.h"
#include "foundation/text.h"

using namespace kelvane;
using kelvane::tests::InstalledDemo;

namespace {

const std::wstring rolled_back = messages::restore_rolled_back;
const std::wstring rollback_failed = messages::restore_rollback_failed;

bool ends_with(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The temporary file of a write whose clean-up was made to fail as well. (The folder that holds
// parked package copies is no exception: a rollback removes it once it is empty again.)
bool temporary_file(const std::string& name) { return name.find(".new-{") != std::string::npos; }

std::wstring restore_failure(const InstalledDemo& demo)
{
    return tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); });
}

// Holds a file open without sharing deletion, as a busy editor does: replacing it fails.
class HeldOpen {
public:
    explicit HeldOpen(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen() { CloseHandle(handle_); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    HANDLE handle_;
};

}  // namespace

TEST(RestoreFaults, EveryFailingChangeIsRolledBackCompletely)
{
    InstalledDemo demo;
    const auto before = tests::snapshot_tree(demo.temp.path());
    int k = 1;
    int changes = 0;
    for (;; ++k) {
        SCOPED_TRACE(k);
        std::wstring message;
        {
            tests::FaultInjection faults;
            faults.fail_change(k);
            message = restore_failure(demo);
            changes = faults.changes();
        }
        if (message.empty()) break;
        EXPECT_TRUE(ends_with(message, rolled_back)) << wide_to_utf8(message);
        // nothing new: the folder made for the parked copy is gone again as well
        EXPECT_EQ(tests::differences(before, tests::snapshot_tree(demo.temp.path())), "");
        ASSERT_LT(k, 200);
    }
    // Every change of the successful restore has failed once before: the package move, the writes
    // of the saved contents, the deletions of added files and the status file.
    EXPECT_EQ(changes, k - 1);
    EXPECT_GT(changes, 15);
    EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "restored_hash_verified\n");
    EXPECT_EQ(tests::read_file(demo.target(0)), tests::old_catalogue);
}

// A second failure at every change after the first one: a complete rollback leaves everything as
// it was; an incomplete one says so, and the backup and the package copy are still there.
TEST(RestoreFaults, SecondFailureDuringTheRollbackIsReported)
{
    tests::DemoOptions options;
    options.package_files = false;  // the editor script stands for the added files
    int total = 0;
    {
        InstalledDemo demo(options);
        tests::FaultInjection counting;
        run_restore(demo.backup_folder, tests::test_context());
        total = counting.changes();
    }
    int incomplete = 0;
    auto demo = std::make_unique<InstalledDemo>(options);
    for (int k = 1; k <= total; ++k) {
        for (int m = k + 1; m <= k + total + 1; ++m) {
            SCOPED_TRACE(std::to_string(k) + ", then " + std::to_string(m));
            const auto before = tests::snapshot_tree(demo->temp.path(), temporary_file);
            const auto backup_before = tests::snapshot_tree(demo->backup_folder);
            std::wstring message;
            {
                tests::FaultInjection faults;
                faults.fail_change(k);
                faults.before_change(k + 1, [&faults, m] { faults.fail_change(m); });
                message = restore_failure(*demo);
            }
            const auto after = tests::snapshot_tree(demo->temp.path(), temporary_file);
            if (ends_with(message, rolled_back)) {
                EXPECT_EQ(tests::differences(before, after), "") << wide_to_utf8(message);
                continue;
            }
            if (!message.empty()) {
                ++incomplete;
                EXPECT_NE(message.find(rollback_failed), std::wstring::npos) << wide_to_utf8(message);
                EXPECT_TRUE(ends_with(message, L"\n"));
                EXPECT_NE(after, before);
                EXPECT_EQ(tests::snapshot_tree(demo->backup_folder), backup_before);
                EXPECT_TRUE(tests::exists(demo->installed_copy()) || tests::exists(demo->parked_copy()));
            }
            // An incomplete rollback, or a restore that made fewer changes than k: start again from a
            // new installation.
            demo = std::make_unique<InstalledDemo>(options);
        }
    }
    EXPECT_GT(incomplete, total);
}

// The instruction file is busy, so its write fails; then the last step of the rollback fails too.
TEST(RestoreFaults, FailedRollbackStepIsNamedAndTheRestStaysUndone)
{
    struct Case {
        const char* name;
        bool package_copy;
        tests::NamedChange last_undo;  // the last change of the rollback (before the removal of emptied folders)
        std::function<std::wstring(const InstalledDemo&)> rollback_failure;
    };
    const Case cases[] = {
        // the restore wrote the saved catalogue; its rollback writes the installed one back
        {"writing the installed catalogue back", false, {tests::ChangeCall::move, L"\\ru.po.new-", 2},
         [](const InstalledDemo& d) {
             return messages::replace_failed + display_path(long_path(d.target(0)));
         }},
        {"moving the package copy back", true, {tests::ChangeCall::move, L"\\restored\\com.unity.timeline", 2},
         [](const InstalledDemo& d) {
             return messages::package_move_failed + d.parked_copy() + L" → " + d.installed_copy();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tests::DemoOptions options;
        options.package_files = false;
        options.package_copy = c.package_copy;
        // the instruction file stays held: its write waits, then gives up
        const auto busy = [](const InstalledDemo& d) {
            return messages::replace_failed + display_path(long_path(d.target(1))) + held_file_advice(ERROR_ACCESS_DENIED);
        };
        {
            InstalledDemo demo(options);
            const auto before = tests::snapshot_tree(demo.temp.path());
            HeldOpen held(demo.target(1));
            tests::FaultInjection recording;
            EXPECT_EQ(restore_failure(demo), busy(demo) + rolled_back);
            if (c.package_copy) {
                // after the copy is back, the folder made to park it is removed, empty again
                EXPECT_EQ(tests::position_of(recording.recorded(), c.last_undo), recording.changes() - 1);
                EXPECT_EQ(tests::position_of(recording.recorded(), {tests::ChangeCall::delete_file, L"\\restored", 1}),
                          recording.changes());
            } else {
                EXPECT_EQ(tests::position_of(recording.recorded(), c.last_undo), recording.changes());
            }
            EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
        }
        InstalledDemo demo(options);
        const auto backup_before = tests::snapshot_tree(demo.backup_folder);
        {
            HeldOpen held(demo.target(1));
            tests::FaultInjection faults;
            faults.fail(c.last_undo);
            EXPECT_EQ(restore_failure(demo), busy(demo) + rollback_failed + c.rollback_failure(demo) + L"\n");
        }
        EXPECT_EQ(tests::snapshot_tree(demo.backup_folder), backup_before);
        EXPECT_EQ(tests::read_file(demo.target(1)), tests::new_instructions);
        EXPECT_EQ(tests::read_file(demo.target(0)), c.package_copy ? tests::new_catalogue : tests::old_catalogue);
        if (c.package_copy) {
            EXPECT_FALSE(tests::exists(demo.installed_copy()));
            EXPECT_TRUE(tests::exists(demo.parked_copy()));
        }
    }
}

// The moved copy is checked by its folder listings, not read again: a file of it written with other
// bytes of the same length, or replaced by a new file with the very same bytes, or a file added,
// right after the move, is a change all the same, and the copy is moved back.
TEST(RestoreFaults, PackageCopyChangedRightAfterItsMoveIsMovedBack)
{
    struct Case {
        const char* what;
        std::function<void(const std::wstring& copy)> change;
    };
    const std::wstring strings = L"\\Editor\\Window\\TimelineWindowStrings.cs";
    const std::vector<Case> cases = {
        {"same length, other bytes",
         [&](const std::wstring& copy) {
             std::string content = tests::read_file(copy + strings);
             content[0] = content[0] == 'x' ? 'y' : 'x';
             tests::write_file(copy + strings, content);
         }},
        {"same bytes, another file",
         [&](const std::wstring& copy) {
             const std::string content = tests::read_file(copy + strings);
             tests::write_file(copy + strings + L".new", content);
             ASSERT_TRUE(MoveFileExW(long_path(copy + strings + L".new").c_str(), long_path(copy + strings).c_str(),
                                     MOVEFILE_REPLACE_EXISTING));
         }},
        {"a file added", [](const std::wstring& copy) { tests::write_file(copy + L"\\late.cs", "// late\n"); }},
    };
    for (const Case& c : cases) {
        InstalledDemo demo;
        std::string before;
        std::wstring message;
        {
            tests::FaultInjection faults;
            faults.after({tests::ChangeCall::move, L"\\restored\\com.unity.timeline"}, [&] {
                before = tests::read_file(demo.parked_copy() + strings);
                c.change(demo.parked_copy());
            });
            message = restore_failure(demo);
        }
        EXPECT_EQ(message, std::wstring(messages::package_changed_during_restore) + L"com.unity.timeline" + rolled_back)
            << c.what;
        EXPECT_TRUE(tests::exists(demo.installed_copy() + strings)) << c.what;
        EXPECT_FALSE(tests::exists(demo.parked_copy())) << c.what;
        EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "installed_hash_verified\n") << c.what;
    }
}

TEST(RestoreFaults, PackageCopyChangedWhileBeingMovedIsMovedBack)
{
    InstalledDemo demo;
    std::wstring message;
    {
        tests::FaultInjection faults;
        faults.before({tests::ChangeCall::move, L"\\Packages\\com.unity.timeline"},
                      [&] { tests::write_file(demo.installed_copy() + L"\\late.cs", "// late\n"); });
        message = restore_failure(demo);
    }
    EXPECT_EQ(message, std::wstring(messages::package_changed_during_restore) + L"com.unity.timeline" + rolled_back);
    EXPECT_EQ(tests::read_file(demo.installed_copy() + L"\\late.cs"), "// late\n");
    EXPECT_FALSE(tests::exists(demo.parked_copy()));
    EXPECT_EQ(tests::read_file(demo.target(0)), tests::new_catalogue);
    EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "installed_hash_verified\n");
}

// The restore ends by writing its status file: one that is a folder is refused before any change.
TEST(RestoreFaults, StatusFileThatIsNoFileIsRefusedBeforeAnyChange)
{
    for (const bool package_copy : {false, true}) {
        SCOPED_TRACE(package_copy);
        tests::DemoOptions options;
        options.package_copy = package_copy;
        InstalledDemo demo(options);
        const std::wstring status = demo.layout().status();
        ASSERT_TRUE(DeleteFileW(status.c_str()));
        tests::make_folder(status);
        const auto before = tests::snapshot_tree(demo.temp.path());
        EXPECT_EQ(restore_failure(demo), messages::status_not_a_file + status);
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
    }
}
