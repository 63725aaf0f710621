// Failures during the installation of the demo: a failed write, move or delete at every change,
// another program changing a target between the backup and the commit, and failures of the
// rollback itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "backup/backup_folder.h"
#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/install.h"
#include "record/backup_layout.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

// The changes a successful installation of the demo makes, in order.
std::vector<RecordedChange> changes_of_installation()
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    FaultInjection faults;
    EXPECT_EQ(install_failure(demo), L"");
    return faults.recorded();
}

// The first change of the commit: the temporary file of the catalogue.
const NamedChange commit_begins{ChangeCall::create_file, L"\\Localization\\ru.po.new-"};
// The status file of the installation, written last.
const NamedChange status_written{ChangeCall::create_file, L"\\status.txt.new-"};

TEST(InstallFaults, FailureAtEveryChangeLeavesInstallationAndProjectAsBefore)
{
    const std::vector<RecordedChange> installation = changes_of_installation();
    const int total = static_cast<int>(installation.size());
    int rolled_back = 0;
    for (int k = 1; k <= total; ++k) {
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        const TreeState before = user_state(demo);
        std::wstring message;
        {
            FaultInjection faults;
            faults.fail_change(k);
            message = install_failure(demo);
        }
        ASSERT_NE(message, L"") << k;
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{}) << k;
        const std::wstring backup = only_backup(demo);
        const std::string status = backup.empty() ? "" : status_of(backup);
        if (status.empty()) {
            // failed before the commit: nothing was changed and nothing had to be undone; failed
            // before its manifest, it left nothing of its own in the project either
            if (backup.empty() || !exists(backup + L"\\manifest.txt"))
                EXPECT_EQ(list_tree(demo.project_folder + L"\\KelvaneBackups"), std::vector<std::string>{}) << k;
            EXPECT_EQ(rolled_back, 0) << k;
            EXPECT_EQ(message.find(L"Резервная копия"), std::wstring::npos) << k;
            continue;
        }
        ++rolled_back;
        EXPECT_EQ(status, "rolled_back_hash_verified\n") << k;
        // the copies never moved in went with the rollback, and with them the preparation folder
        EXPECT_FALSE(exists(parent_path(BackupLayout{backup, demo.project_folder}.prepared_package(L"-")))) << k;
        const std::wstring ending = messages::backup_folder_line + backup + messages::rollback_complete;
        ASSERT_GT(message.size(), ending.size()) << k;
        EXPECT_EQ(message.substr(message.size() - ending.size()), ending) << k;
    }
    // every change from the first write of a target to the status file lies in the commit
    EXPECT_EQ(rolled_back, total - position_of(installation, commit_begins) + 1);
}

TEST(InstallFaults, TargetChangedByAnotherProgramBeforeItsWriteIsLeftAsThatProgramWroteIt)
{
    struct Case {
        std::wstring moment;    // the move (a part of its path) after which the other program writes
        std::wstring relative;  // below the demo root
        std::string content;
        std::wstring cause;
        bool change_stays;  // false: the changed folder is parked in the project's KelvaneBackups
    };
    const std::string edited = "edited by another program\n";
    const std::string older_lock =
        "{\"dependencies\":{\"com.unity.burst\":{\"version\":\"1.8.28\",\"source\":\"registry\"}}}";
    const std::vector<Case> cases = {
        {L"\\manifest.txt", L"Unity\\Editor\\Data\\Localization\\ru.po", edited, messages::file_appeared_during_install,
         true},
        {L"\\manifest.txt", L"Unity\\Инструкция-Кельвейн.txt", edited, messages::file_appeared_during_install, true},
        {L"\\manifest.txt", L"Project\\Assets\\Editor\\KelvaneMenuFix.cs", edited,
         messages::file_appeared_during_install, true},
        {L"\\manifest.txt", L"Project\\Packages\\com.unity.timeline\\Editor\\Window\\TimelineWindowStrings.cs", edited,
         messages::file_changed_during_install, true},
        {L"\\manifest.txt", L"Project\\Packages\\packages-lock.json", older_lock,
         std::wstring(messages::package_composition_changed) + L"com.unity.burst", true},
        {L"\\Packages\\com.unity.burst", L"Project\\Packages\\com.unity.burst\\Editor\\BurstMenu.cs", edited,
         std::wstring(messages::installed_package_changed) + L"com.unity.burst", false},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        TreeState expected = user_state(demo);
        if (c.change_stays) {
            std::map<std::string, std::string> files(expected.begin(), expected.end());
            std::string relative = wide_to_utf8(c.relative);
            std::replace(relative.begin(), relative.end(), '\\', '/');
            files[relative] = c.content;
            expected.assign(files.begin(), files.end());
        }
        std::wstring message;
        {
            FaultInjection other_program;
            other_program.after({ChangeCall::move, c.moment},
                                [&] { write_file(append_path(demo.root, c.relative), c.content); });
            message = install_failure(demo);
        }
        const std::wstring backup = only_backup(demo);
        EXPECT_EQ(message, c.cause + messages::backup_folder_line + backup + messages::rollback_complete) << c.relative;
        EXPECT_EQ(status_of(backup), "rolled_back_hash_verified\n") << c.relative;
        EXPECT_EQ(state_differences(expected, user_state(demo)), std::vector<std::string>{}) << c.relative;
    }
}

// Two package copies, the second of which cannot be moved into Packages because another program
// has just made a folder of that name there: only the first copy is moved back out.
TEST(InstallFaults, FailedSecondPackageMoveMovesOnlyTheFirstCopyBack)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring lock = demo.project_folder + L"\\Packages\\packages-lock.json";
    std::string lock_text = read_file(lock);
    const std::string other_version = "\"version\": \"2.1.0\"";
    lock_text.replace(lock_text.find(other_version), other_version.size(), "\"version\": \"2.1.1\"");
    write_file(lock, lock_text);
    copy_tree(source_path(L"demo\\packages\\original\\com.unity.settings-manager"),
                demo.project_folder + L"\\Library\\PackageCache\\com.unity.settings-manager@00a892d23dce");
    const std::wstring settings = demo.project_folder + L"\\Packages\\com.unity.settings-manager";
    std::wstring message;
    {
        FaultInjection other_program;
        other_program.after({ChangeCall::move, L"\\Packages\\com.unity.burst"},
                            [&] { write_file(settings + L"\\package.json", "{}\n"); });
        message = install_failure(demo);
    }
    const std::wstring backup = only_backup(demo);
    const BackupLayout layout{backup, demo.project_folder};
    EXPECT_EQ(message, messages::package_move_failed + layout.prepared_package(L"com.unity.settings-manager") + L" → " +
                           settings + messages::backup_folder_line + backup + messages::rollback_complete);
    EXPECT_EQ(status_of(backup), "rolled_back_hash_verified\n");
    EXPECT_EQ(list_tree(parent_path(layout.rolled_back_package(L"com.unity.burst"))),
              (std::vector<std::string>{"com.unity.burst/", "com.unity.burst/Editor/",
                                        "com.unity.burst/Editor/BurstInspectorWindow.cs",
                                        "com.unity.burst/Editor/BurstLocalizationRu.cs", "com.unity.burst/Editor/BurstMenu.cs",
                                        "com.unity.burst/Editor/BurstMenu.cs.meta",
                                        "com.unity.burst/Editor/Unity.Burst.Editor.asmdef", "com.unity.burst/package.json"}));
    // the copy that was never moved in is no part of what the rollback leaves
    EXPECT_FALSE(exists(parent_path(layout.prepared_package(L"-"))));
    EXPECT_FALSE(exists(demo.project_folder + L"\\Packages\\com.unity.burst"));
    EXPECT_EQ(read_file(settings + L"\\package.json"), "{}\n");
}

// The rollback after a failed status write, with one change of the rollback failing as well.
struct RollbackRun {
    std::wstring message;
    std::wstring backup;
    std::string status;
    std::vector<RecordedChange> changes;
};

// Fails the status write of the installation and, when `rollback_change` is not 0, the change of
// that number (1-based) counted from the first change of its rollback.
RollbackRun fail_status_write_and_rollback_change(int rollback_change,
                                                  const std::optional<NamedChange>& failing_undo = std::nullopt)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    RollbackRun run;
    {
        FaultInjection faults;
        faults.fail(status_written);
        if (rollback_change > 0)
            faults.before(status_written, [&] { faults.fail_change(faults.changes() + rollback_change); });
        if (failing_undo) faults.fail(*failing_undo);
        run.message = install_failure(demo);
        run.changes = faults.recorded();
    }
    run.backup = only_backup(demo);
    run.status = status_of(run.backup);
    return run;
}

TEST(InstallFaults, FailedRollbackStepIsNamedAndRecorded)
{
    std::vector<RecordedChange> rollback;
    {
        const RollbackRun run = fail_status_write_and_rollback_change(0);
        const std::wstring status = append_path(run.backup, L"status.txt");
        EXPECT_EQ(run.message, messages::no_write_access + display_path(long_path(status)) + messages::backup_folder_line +
                                   run.backup + messages::rollback_complete);
        rollback.assign(run.changes.begin() + position_of(run.changes, status_written), run.changes.end());
    }
    // moving the package copy out, restoring the six entries, writing the status
    ASSERT_GT(rollback.size(), 1u + 6 + 4);

    for (std::size_t j = 1; j <= rollback.size(); ++j) {
        const RollbackRun run = fail_status_write_and_rollback_change(static_cast<int>(j));
        const std::wstring prefix = messages::backup_folder_line + run.backup;
        ASSERT_NE(run.message.find(prefix), std::wstring::npos) << j;
        const std::wstring outcome = run.message.substr(run.message.find(prefix) + prefix.size());
        if (rollback[j - 1].path.find(L"\\status.txt") != std::wstring::npos) {
            // the status write of the rollback failed: ignored, the outcome stands in the message
            EXPECT_EQ(outcome, messages::rollback_complete) << j;
            EXPECT_EQ(run.status, "") << j;
            continue;
        }
        EXPECT_EQ(run.status, "rollback_incomplete\n") << j;
        EXPECT_EQ(outcome.rfind(messages::rollback_incomplete, 0), 0u) << j;
        EXPECT_GT(outcome.size(), std::wstring(messages::rollback_incomplete).size()) << j;
        EXPECT_EQ(outcome.back(), L'\n') << j;
    }

    // the move of the package copy out of Packages, its second move, is named in the message
    const RollbackRun moved_out =
        fail_status_write_and_rollback_change(0, NamedChange{ChangeCall::move, L"\\Packages\\com.unity.burst", 2});
    const std::wstring project = parent_path(parent_path(parent_path(moved_out.backup))) + L"\\Project";
    EXPECT_EQ(moved_out.message.substr(moved_out.message.find(messages::rollback_incomplete)),
              messages::rollback_incomplete + std::wstring(messages::package_move_failed) + project +
                  L"\\Packages\\com.unity.burst → " +
                  (BackupLayout{moved_out.backup, project}.rolled_back_package(L"com.unity.burst")) + L"\n");
}

}  // namespace
}  // namespace kelvane::tests

namespace kelvane::tests {
namespace {

// Each operation makes its changes through the calls of the context it was given. The catalogue's
// first and second creation are made to fail in the test's calls: the installation given those
// calls fails at its first and is rolled back, while an installation of another Unity folder given
// the quiet context, at the same moment or after it, makes every change, and none of its changes
// reaches the injection (with one table for the whole process, the second of them would fail too).
TEST(InstallFaults, AFaultInOneOperationsContextLeavesAnotherContextsOperationAlone)
{
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "at the same moment" : "one after the other");
        TempFolder temp;
        make_folder(temp / L"faulty");
        make_folder(temp / L"quiet");
        const DemoLayout faulty = lay_out_demo(temp / L"faulty");
        const DemoLayout quiet = lay_out_demo(temp / L"quiet");
        const TreeState before = user_state(faulty);
        std::wstring faulty_failure;
        std::wstring quiet_failure;
        std::vector<RecordedChange> recorded;
        {
            FaultInjection faults;
            faults.fail(NamedChange{ChangeCall::create_file, L"\\Localization\\ru.po.new-", 1});
            faults.fail(NamedChange{ChangeCall::create_file, L"\\Localization\\ru.po.new-", 2});
            const auto install_quietly = [&] {
                quiet_failure = failure_text([&] { run_install(demo_install(quiet), quiet_context()); });
            };
            if (together) {
                std::thread other(install_quietly);
                faulty_failure = install_failure(faulty);
                other.join();
            } else {
                faulty_failure = install_failure(faulty);
                install_quietly();
            }
            recorded = faults.recorded();
        }
        EXPECT_NE(faulty_failure, L"");
        EXPECT_EQ(state_differences(before, user_state(faulty)), std::vector<std::string>{});
        EXPECT_EQ(quiet_failure, L"");
        EXPECT_EQ(read_file(quiet.editor_folder + L"\\Data\\Localization\\ru.po"), source_file(L"payload\\ru.po"));
        EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [&](const RecordedChange& change) {
            return change.path.find(faulty.root) != std::wstring::npos;
        }));
        for (const RecordedChange& change : recorded) {
            EXPECT_EQ(change.path.find(quiet.root), std::wstring::npos) << wide_to_utf8(change.path);
            EXPECT_EQ(change.destination.find(quiet.root), std::wstring::npos) << wide_to_utf8(change.destination);
        }
    }
}

}  // namespace
}  // namespace kelvane::tests
