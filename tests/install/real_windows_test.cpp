// The installation of the demo, its rollback and its restore under the rules of real Windows (the
// test program runs every test under the emulated rules): files that another program holds for a
// moment are waited for, a package folder moves only once nothing inside it is open, read-only
// targets keep their attributes, a rollback leaves alone what another program changed, and paths
// beyond MAX_PATH and at a drive's root work like any others. The waits run on a simulated clock.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "backup/backup_folder.h"
#include "install/restore.h"
#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/retry.h"
#include "foundation/text.h"
#include "frontend/run.h"
#include "install/install.h"
#include "support/held_files.h"
#include "record/backup_layout.h"
#include "support/apps_lines.h"
#include "support/test_support.h"
#include "support/windows_rules.h"

namespace kelvane::tests {
namespace {

const std::wstring catalogue = L"Unity\\Editor\\Data\\Localization\\ru.po";
const std::wstring timeline_file = L"Project\\Packages\\com.unity.timeline\\Editor\\Actions\\TimelineMenuItems.cs";
const std::wstring burst_in_packages = L"Project\\Packages\\com.unity.burst";

// The demo with an older catalogue in place, so that the catalogue is replaced and saved.
DemoLayout demo_with_old_catalogue(const std::wstring& root)
{
    const DemoLayout demo = lay_out_demo(root);
    write_file(append_path(demo.root, catalogue), "old catalogue\n");
    return demo;
}

// What a commit-phase failure of the demo's installation reads like when its rollback is complete.
std::wstring rolled_back_install(const std::wstring& cause, const std::wstring& backup)
{
    return cause + messages::backup_folder_line + backup + messages::rollback_complete;
}

// A file of the demo that another program holds with `share`: from the start, or from just after
// a change of the program.
struct HeldTarget {
    const char* name;
    std::function<std::wstring(const DemoLayout&)> held;
    DWORD share;
    std::optional<NamedChange> from;
    // the message when it is held for good
    std::function<std::wstring(const DemoLayout&, const std::wstring& backup)> failure;
};

std::function<std::wstring(const DemoLayout&)> below_root(const std::wstring& relative)
{
    return [=](const DemoLayout& d) { return append_path(d.root, relative); };
}

std::wstring prepared_burst(const DemoLayout& d, const std::wstring& backup)
{
    return BackupLayout{backup, d.project_folder}.prepared_package(L"com.unity.burst");
}

// What `operation` reports while the target is held, for 1.5 s of waiting or for good; `waited`
// receives the simulated time the program waited. `faults` may make changes of the program fail.
std::wstring run_while_held(const DemoLayout& demo, const HeldTarget& target, bool for_good,
                            const std::function<std::wstring()>& operation, unsigned long& waited,
                            const std::function<void(FaultInjection&)>& faults = {})
{
    FakeWaits waits;
    std::optional<HeldFile> held;
    const auto hold = [&] { held.emplace(target.held(demo), target.share); };
    std::wstring message;
    {
        FaultInjection program;
        if (faults) faults(program);
        if (target.from)
            program.after(*target.from, hold);
        else
            hold();
        if (!for_good) waits.at(1500, [&] { held.reset(); });
        message = operation();
    }
    held.reset();
    waited = waits.clock();
    return message;
}

std::vector<HeldTarget> install_targets()
{
    const std::wstring burst_source =
        L"Project\\Library\\PackageCache\\com.unity.burst@71d418bb8445\\Editor\\Unity.Burst.Editor.asmdef";
    // a file as the messages name it
    const auto shown = [](const DemoLayout& d, const std::wstring& relative) { return append_path(d.root, relative); };
    return {
        {"the catalogue, read while it is saved", below_root(catalogue), 0, std::nullopt,
         [=](const DemoLayout& d, const std::wstring&) {
             return messages::cannot_read + shown(d, catalogue) + held_file_advice(ERROR_SHARING_VIOLATION);
         }},
        {"the catalogue, replaced", below_root(catalogue), FILE_SHARE_READ, std::nullopt,
         [=](const DemoLayout& d, const std::wstring& backup) {
             return rolled_back_install(
                 messages::replace_failed + shown(d, catalogue) + held_file_advice(ERROR_ACCESS_DENIED), backup);
         }},
        {"a package file, replaced", below_root(timeline_file), FILE_SHARE_READ, std::nullopt,
         [=](const DemoLayout& d, const std::wstring& backup) {
             return rolled_back_install(
                 messages::replace_failed + shown(d, timeline_file) + held_file_advice(ERROR_ACCESS_DENIED),
                 backup);
         }},
        {"a package file, copied", below_root(burst_source), 0, std::nullopt,
         [=](const DemoLayout& d, const std::wstring&) {
             return messages::package_file_read_error + shown(d, burst_source) +
                    held_file_advice(ERROR_SHARING_VIOLATION);
         }},
        // Windows moves no folder while a file inside is open, whatever its sharing
        {"a file inside the prepared copy, moved into Packages",
         [](const DemoLayout& d) { return prepared_burst(d, backup_folders(d).at(0)) + L"\\package.json"; },
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         NamedChange{ChangeCall::create_file, L"\\prepared\\com.unity.burst\\Editor\\BurstLocalizationRu.cs.new-"},
         [](const DemoLayout& d, const std::wstring& backup) {
             return rolled_back_install(messages::package_move_failed + prepared_burst(d, backup) + L" → " +
                                            append_path(d.root, burst_in_packages) +
                                            held_file_advice(ERROR_ACCESS_DENIED),
                                        backup);
         }},
    };
}

TEST(HeldFiles, InstallWaitsForAFileHeldForAMomentAndLosesNothingWhenItStaysHeld)
{
    const std::size_t refused_moves = WindowsRules::refusals().folder_moves;
    for (const HeldTarget& target : install_targets()) {
        SCOPED_TRACE(target.name);
        for (const bool for_good : {false, true}) {
            SCOPED_TRACE(for_good ? "held for good" : "held for 1.5 s");
            TempFolder temp;
            const DemoLayout demo = demo_with_old_catalogue(temp.path());
            const TreeState before = user_state(demo);
            unsigned long waited = 0;
            const std::wstring message = run_while_held(demo, target, for_good, [&] { return install_failure(demo); }, waited);
            const std::wstring backup = only_backup(demo);
            if (for_good) {
                EXPECT_EQ(message, target.failure(demo, backup));
                EXPECT_LE(waited, 60000u);
                EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
                continue;
            }
            EXPECT_EQ(message, L"");
            EXPECT_GE(waited, 1500u);
            EXPECT_EQ(status_of(backup), "installed_hash_verified\n");
            run_restore(backup, tests::test_context());
            EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
        }
    }
    EXPECT_GT(WindowsRules::refusals().folder_moves, refused_moves);
}

// The restore of the demo while a file it changes is held: the catalogue it writes back, the
// instruction file it deletes, and a file inside the package copy it moves out of Packages.
TEST(HeldFiles, RestoreWaitsForAFileHeldForAMomentAndChangesNothingWhenItStaysHeld)
{
    const std::wstring instruction = L"Unity\\Инструкция-Кельвейн.txt";
    const std::vector<HeldTarget> targets = {
        {"the catalogue, written back", below_root(catalogue), FILE_SHARE_READ, std::nullopt,
         [](const DemoLayout& d, const std::wstring&) {
             return messages::replace_failed + display_path(long_path(append_path(d.root, catalogue))) +
                    held_file_advice(ERROR_ACCESS_DENIED) + messages::restore_rolled_back;
         }},
        {"the instruction file, deleted", below_root(instruction), FILE_SHARE_READ, std::nullopt,
         [=](const DemoLayout& d, const std::wstring&) {
             return messages::added_file_delete_failed + append_path(d.root, instruction) +
                    held_file_advice(ERROR_SHARING_VIOLATION) + messages::restore_rolled_back;
         }},
        {"a file inside the package copy, moved out of Packages",
         below_root(burst_in_packages + L"\\package.json"), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         std::nullopt,
         [](const DemoLayout& d, const std::wstring& backup) {
             return messages::package_move_failed + append_path(d.root, burst_in_packages) + L" → " +
                    BackupLayout{backup, d.project_folder}.restored_package(L"com.unity.burst") +
                    held_file_advice(ERROR_ACCESS_DENIED) + messages::restore_rolled_back;
         }},
    };
    for (const HeldTarget& target : targets) {
        SCOPED_TRACE(target.name);
        for (const bool for_good : {false, true}) {
            SCOPED_TRACE(for_good ? "held for good" : "held for 1.5 s");
            TempFolder temp;
            const DemoLayout demo = demo_with_old_catalogue(temp.path());
            const TreeState before = user_state(demo);
            ASSERT_EQ(install_failure(demo), L"");
            const std::wstring backup = only_backup(demo);
            const TreeState installed = user_state(demo);
            unsigned long waited = 0;
            const std::wstring message = run_while_held(
                demo, target, for_good, [&] { return failure_text([&] { run_restore(backup, tests::test_context()); }); }, waited);
            if (for_good) {
                EXPECT_EQ(message, target.failure(demo, backup));
                EXPECT_LE(waited, 60000u);
                EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
                EXPECT_EQ(status_of(backup), "installed_hash_verified\n");
                continue;
            }
            EXPECT_EQ(message, L"");
            EXPECT_GE(waited, 1500u);
            EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
        }
    }
}

// The rollback's move of the package copy out of Packages meets the same rule: it waits for a file
// that another program opened inside the copy just after it was moved in.
TEST(HeldFiles, RollbackWaitsForAFileHeldInsideTheMovedCopy)
{
    TempFolder temp;
    const DemoLayout demo = demo_with_old_catalogue(temp.path());
    const TreeState before = user_state(demo);
    const HeldTarget target{"", below_root(burst_in_packages + L"\\package.json"),
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            NamedChange{ChangeCall::move, L"\\Packages\\com.unity.burst"},
                            {}};
    const std::size_t refused_moves = WindowsRules::refusals().folder_moves;
    unsigned long waited = 0;
    const std::wstring message = run_while_held(
        demo, target, false, [&] { return install_failure(demo); }, waited,
        [](FaultInjection& faults) { faults.fail({ChangeCall::create_file, L"\\status.txt.new-"}); });
    const std::wstring backup = only_backup(demo);
    EXPECT_EQ(message, rolled_back_install(messages::no_write_access + display_path(long_path(backup + L"\\status.txt")), backup));
    EXPECT_GE(waited, 1500u);
    EXPECT_GT(WindowsRules::refusals().folder_moves, refused_moves);
    EXPECT_EQ(status_of(backup), "rolled_back_hash_verified\n");
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

// Read-only, hidden and system bits, as version-control clients and users leave them on files the
// installation replaces, stay on the new content and on the content a rollback or a restore puts
// back; the program never asks Windows to replace a read-only file.
TEST(ReadOnlyTargets, KeepTheirAttributesThroughInstallRollbackAndRestore)
{
    const struct {
        std::wstring relative;
        DWORD attributes;
        std::wstring installed;  // the source file of the new content
    } targets[] = {
        {catalogue, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, L"payload\\ru.po"},
        {timeline_file, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM,
         L"demo\\packages\\translated\\com.unity.timeline\\Editor\\Actions\\TimelineMenuItems.cs"},
    };
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const bool rolled_back : {false, true}) {
        SCOPED_TRACE(rolled_back ? "rolled back" : "installed and restored");
        TempFolder temp;
        const DemoLayout demo = demo_with_old_catalogue(temp.path());
        const auto attributes_of = [&](const std::wstring& relative) {
            return GetFileAttributesW(long_path(append_path(demo.root, relative)).c_str()) & kept;
        };
        for (const auto& target : targets)
            ASSERT_TRUE(SetFileAttributesW(long_path(append_path(demo.root, target.relative)).c_str(), target.attributes));
        const TreeState before = user_state(demo);
        const std::size_t refused = WindowsRules::refusals().read_only_replaces;
        std::wstring message;
        {
            FaultInjection faults;
            if (rolled_back) faults.fail({ChangeCall::create_file, L"\\status.txt.new-"});
            message = install_failure(demo);
        }
        const std::wstring backup = only_backup(demo);
        if (rolled_back) {
            EXPECT_EQ(message, rolled_back_install(messages::no_write_access + display_path(long_path(backup + L"\\status.txt")), backup));
        } else {
            EXPECT_EQ(message, L"");
            for (const auto& target : targets) {
                EXPECT_EQ(read_file(append_path(demo.root, target.relative)), source_file(target.installed));
                EXPECT_EQ(attributes_of(target.relative), target.attributes);
            }
            run_restore(backup, tests::test_context());
        }
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
        for (const auto& target : targets) EXPECT_EQ(attributes_of(target.relative), target.attributes);
        EXPECT_EQ(WindowsRules::refusals().read_only_replaces, refused);
    }
}

// A rollback rewrites only files that still hold what its run wrote: the catalogue that another
// program changed meanwhile is left as that program wrote it and named; everything else is undone.
TEST(Rollback, LeavesAFileThatAnotherProgramChangedAndNamesIt)
{
    const std::string edited = "edited by another program\n";
    for (const bool in_restore : {false, true}) {
        SCOPED_TRACE(in_restore ? "rollback of a restore" : "rollback of an installation");
        TempFolder temp;
        const DemoLayout demo = demo_with_old_catalogue(temp.path());
        TreeState expected = user_state(demo);
        std::wstring backup;
        if (in_restore) {
            ASSERT_EQ(install_failure(demo), L"");
            backup = only_backup(demo);
            expected = user_state(demo);
        }
        const std::wstring path = append_path(demo.root, catalogue);
        std::wstring message;
        {
            FaultInjection faults;
            // once the catalogue has been written and checked, and the instruction file after it
            faults.after({in_restore ? ChangeCall::delete_file : ChangeCall::move, L"\\Инструкция-Кельвейн.txt"},
                         [&] { write_file(path, edited); });
            faults.fail({ChangeCall::create_file, L"\\status.txt.new-"});
            message = in_restore ? failure_text([&] { run_restore(backup, tests::test_context()); }) : install_failure(demo);
        }
        if (!in_restore) backup = only_backup(demo);
        // the first status written: the backup's by an installation, the project's record's by a restore
        const std::wstring status_file =
            in_restore ? demo.project_folder + L"\\KelvaneBackups\\" + last_component(backup) + L"\\status.txt"
                       : backup + L"\\status.txt";
        const std::wstring cause = messages::no_write_access + display_path(long_path(status_file));
        const std::wstring named = messages::changed_by_other_program + path + L"\n";
        EXPECT_EQ(message, in_restore ? cause + messages::restore_rollback_failed + named
                                      : cause + messages::backup_folder_line + backup + messages::rollback_incomplete + named);
        EXPECT_EQ(status_of(backup), in_restore ? "installed_hash_verified\n" : "rollback_incomplete\n");
        EXPECT_EQ(read_file(path), edited);
        for (auto& [name, content] : expected)
            if (name == "Unity/Editor/Data/Localization/ru.po") content = edited;
        EXPECT_EQ(state_differences(expected, user_state(demo)), std::vector<std::string>{});
    }
}

// A Unity installation and a project deeper than MAX_PATH, given in their plain form: every call
// takes the \\?\ form, as default Windows (LongPathsEnabled=0) needs (the emulated rule refuses
// plain paths that long).
TEST(LongPaths, InstallAndRestoreBeyondMaxPath)
{
    TempFolder temp;
    std::wstring root = temp.path();
    while (root.size() < MAX_PATH) root = append_path(root, std::wstring(40, L'д'));
    make_folder(root);
    const DemoLayout demo = lay_out_demo(root);
    ASSERT_GT(demo.editor_folder.size(), std::size_t{MAX_PATH});
    const TreeState before = user_state(demo);
    const std::size_t refused = WindowsRules::refusals().long_plain_paths;
    EXPECT_EQ(install_failure(demo), L"");
    const std::wstring backup = only_backup(demo);
    EXPECT_EQ(status_of(backup), "installed_hash_verified\n");
    EXPECT_EQ(read_file(demo.editor_folder + L"\\Data\\Localization\\ru.po"), source_file(L"payload\\ru.po"));
    run_restore(backup, tests::test_context());
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(WindowsRules::refusals().long_plain_paths, refused);
}

// A Unity installation at the root of one drive, its project at the root of another, the backup
// folders in R:\KelvaneBackups and the reports at the drives' roots, through the command line.
TEST(DriveRoots, UnityProjectBackupsAndReportsAtTheRootsOfDrives)
{
    TempFolder unity_drive;
    TempFolder project_drive;
    const std::wstring template_folder = canonical_absolute_path(utf8_to_wide(KELVANE_DEMO_TEMPLATE), tests::test_context());
    copy_tree(template_folder + L"\\Unity", unity_drive.path());
    copy_tree(template_folder + L"\\Project", project_drive.path());
    const auto user_files = [](const std::wstring& drive) {
        return snapshot_tree(drive, [](const std::string& name) {
            return name == "KelvaneBackups/" || name == "report.txt";
        });
    };
    const auto unity_before = user_files(unity_drive.path());
    const auto project_before = user_files(project_drive.path());
    const DriveLetter unity(L'R', unity_drive.path());
    const DriveLetter project(L'S', project_drive.path());

    EXPECT_EQ(run_program({L"--install", L"--quiet", L"--packages", L"--path", L"R:\\", L"--project", L"S:\\",
                           L"--report", L"R:\\report.txt"}),
              0);
    const std::vector<std::string> backups = list_tree(L"R:\\KelvaneBackups");
    ASSERT_FALSE(backups.empty());
    const std::wstring backup = L"R:\\KelvaneBackups\\" + utf8_to_wide(backups.front().substr(0, backups.front().find('/')));
    EXPECT_EQ(read_file(backup + L"\\status.txt"), "installed_hash_verified\n");
    const std::string report = read_file(L"R:\\report.txt");
    EXPECT_EQ(report.rfind("exit_code=0\n", 0), 0u) << report;
    EXPECT_NE(report.find(wide_to_utf8(backup)), std::string::npos) << report;
    EXPECT_EQ(read_file(L"S:\\Assets\\Editor\\KelvaneMenuFix.cs"), source_file(L"payload\\KelvaneMenuFix.cs"));

    EXPECT_EQ(run_program({L"--restore", L"--quiet", L"--path", backup, L"--report", L"S:\\report.txt"}), 0);
    EXPECT_EQ(without_kept_program_removal(read_file(L"S:\\report.txt")),
              "exit_code=0\nИсходные файлы восстановлены и проверены. Сохраните работу и перезапустите Unity." +
                  wide_to_utf8(messages::apps_entry_removed) + "\n");
    EXPECT_EQ(read_file(backup + L"\\status.txt"), "restored_hash_verified\n");
    EXPECT_EQ(state_differences(unity_before, user_files(unity_drive.path())), std::vector<std::string>{});
    EXPECT_EQ(state_differences(project_before, user_files(project_drive.path())), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvane::tests
