#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "backup/backup_folder.h"
#include "install/restore.h"
#include "foundation/messages.h"
#include "record/changes.h"
#include "backup_fixture.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "files/trees.h"

using namespace kelvane;
using kelvane::tests::InstalledDemo;

namespace {

std::vector<std::pair<std::string, std::string>> with_status(std::vector<std::pair<std::string, std::string>> state,
                                                             const std::string& status)
{
    state.erase(std::remove_if(state.begin(), state.end(), [](const auto& item) { return item.first == "status.txt"; }),
                state.end());
    state.emplace_back("status.txt", status);
    std::sort(state.begin(), state.end());
    return state;
}

}  // namespace

TEST(RunRestore, ReturnsEveryFileAndParksThePackageCopy)
{
    Folders folders(tests::test_context());
    InstalledDemo demo;
    const auto backup_before = tests::snapshot_tree(demo.backup_folder);
    run_restore(demo.backup_folder, tests::test_context());
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
    EXPECT_TRUE(tests::exists(demo.project_folder + L"\\Assets\\Editor"));
    EXPECT_FALSE(tests::exists(demo.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs"));
    // The backup stays whole; only its status changed.
    EXPECT_EQ(tests::snapshot_tree(demo.backup_folder), with_status(backup_before, "restored_hash_verified\n"));
    EXPECT_FALSE(tests::exists(demo.installed_copy()));
    EXPECT_EQ(tree_digest(folders, demo.parked_copy()), demo.manifest.package_copies[0].translated_tree_digest);

    // The backup is restored now, so a second restore refuses before changing anything.
    const auto after_first = tests::snapshot_tree(demo.temp.path());
    const std::wstring refusal = tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); });
    EXPECT_EQ(refusal.rfind(std::wstring(messages::already_restored) + L" ", 0), 0u) << wide_to_utf8(refusal);
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), after_first);
}

TEST(RunRestore, WithoutProjectRestoresTheTwoStandardFiles)
{
    tests::DemoOptions options = tests::without_project();
    options.catalogue_existed = false;
    InstalledDemo demo(options);
    run_restore(demo.backup_folder, tests::test_context());
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
    EXPECT_FALSE(tests::exists(demo.target(0)));
    EXPECT_EQ(tests::read_file(demo.target(1)), tests::old_instructions);
    EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "restored_hash_verified\n");
}

// Anything the installation wrote that changed since refuses the restore with nothing changed.
TEST(RunRestore, ChangesSinceInstallationRefuseBeforeAnythingChanges)
{
    struct Case {
        const char* name;
        std::function<void(InstalledDemo&)> change;
        std::function<std::wstring(const InstalledDemo&)> message;
    };
    const auto changed = [](size_t i) {
        return [i](const InstalledDemo& demo) { return tests::changed_file + demo.target(i); };
    };
    const Case cases[] = {
        {"catalogue edited", [](InstalledDemo& d) { tests::write_file(d.target(0), "edited\n"); }, changed(0)},
        {"added package file edited", [](InstalledDemo& d) { tests::write_file(d.target(4), "// edited\n"); },
         changed(4)},
        {"catalogue replaced by a folder",
         [](InstalledDemo& d) {
             ASSERT_TRUE(DeleteFileW(d.target(0).c_str()));
             tests::make_folder(d.target(0));
         },
         changed(0)},
        {"package copy changed", [](InstalledDemo& d) { tests::write_file(d.installed_copy() + L"\\Editor\\new.cs", ""); },
         [](const InstalledDemo&) { return std::wstring(messages::package_changed_since_install) + L"com.unity.timeline"; }},
        {"package copy removed",
         [](InstalledDemo& d) { ASSERT_TRUE(MoveFileW(d.installed_copy().c_str(), (d.temp / L"away").c_str())); },
         [](const InstalledDemo& d) { return messages::package_folder_missing + display_path(long_path(d.installed_copy())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledDemo demo;
        c.change(demo);
        if (HasFatalFailure()) return;
        const auto before = tests::snapshot_tree(demo.temp.path());
        EXPECT_EQ(tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), c.message(demo));
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
    }
}

// A finished installation some of whose files already hold their saved state (put back by an undo
// that was cut short, or by hand) counts those as done and restores the rest.
TEST(RunRestore, FilesAlreadyHoldingTheirSavedStateCountAsDone)
{
    const struct {
        const char* name;
        std::function<void(InstalledDemo&)> undo_by_hand;
    } cases[] = {
        {"instructions put back by hand", [](InstalledDemo& d) { tests::write_file(d.target(1), tests::old_instructions); }},
        {"added editor script deleted", [](InstalledDemo& d) { ASSERT_TRUE(DeleteFileW(d.target(2).c_str())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledDemo demo;
        c.undo_by_hand(demo);
        if (HasFatalFailure()) return;
        run_restore(demo.backup_folder, tests::test_context());
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
        EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "restored_hash_verified\n");
    }
}

// A killed installation leaves its backup folder without status.txt: what it never got to change
// has nothing to undo. With a status file every file must carry its installed digest.
TEST(RunRestore, AfterAnInterruptedInstallationOnlyWhatChangedIsUndone)
{
    struct Case {
        const char* name;
        bool status;
        std::function<void(InstalledDemo&)> partial_installation;
        std::function<std::wstring(const InstalledDemo&)> message;  // empty: the restore succeeds
    };
    const auto succeeds = [](const InstalledDemo&) { return std::wstring(); };
    const auto all_files = [](InstalledDemo& d) {
        for (size_t i = 0; i < d.manifest.entries.size(); ++i) d.commit_entry(i);
    };
    const Case cases[] = {
        {"killed before any change", false, [](InstalledDemo&) {}, succeeds},
        {"killed after the first file", false, [](InstalledDemo& d) { d.commit_entry(0); }, succeeds},
        {"killed after the added files",
         false,
         [](InstalledDemo& d) {
             d.commit_entry(2);
             d.commit_entry(4);
         },
         succeeds},
        {"killed before the package copy moved", false, all_files, succeeds},
        {"killed after the package copy moved",
         false,
         [&](InstalledDemo& d) {
             all_files(d);
             d.commit_copy();
         },
         succeeds},
        {"killed, then a file edited",
         false,
         [](InstalledDemo& d) {
             d.commit_entry(0);
             tests::write_file(d.target(1), "edited\n");
         },
         [](const InstalledDemo& d) { return tests::changed_file + d.target(1); }},
        {"killed, then the prepared copy removed",
         false,
         [&](InstalledDemo& d) {
             all_files(d);
             ASSERT_TRUE(MoveFileW(d.prepared_copy().c_str(), (d.temp / L"away").c_str()));
         },
         [](const InstalledDemo& d) { return messages::package_folder_missing + display_path(long_path(d.installed_copy())); }},
        {"finished status, first file only", true, [](InstalledDemo& d) { d.commit_entry(0); },
         [](const InstalledDemo& d) { return tests::changed_file + d.target(1); }},
        {"finished status, copy never moved", true, all_files,
         [](const InstalledDemo& d) { return messages::package_folder_missing + display_path(long_path(d.installed_copy())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tests::DemoOptions options;
        options.committed = false;
        InstalledDemo demo(options);
        c.partial_installation(demo);
        if (HasFatalFailure()) return;
        if (c.status) {
            Folders folders(tests::test_context());
            write_status(folders, demo.layout(), status_rollback_incomplete);
        }
        const bool copy_moved = tests::exists(demo.installed_copy());
        const auto before = tests::snapshot_tree(demo.temp.path());
        const std::wstring message = c.message(demo);
        EXPECT_EQ(tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), message);
        if (!message.empty()) {
            EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
            continue;
        }
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
        EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "restored_hash_verified\n");
        EXPECT_EQ(tests::exists(demo.parked_copy()), copy_moved);
        // a copy never moved in goes with the undo
        EXPECT_FALSE(tests::exists(demo.prepared_copy()));
    }
}

TEST(RestoreEntry, PutsOneFileBackAndProvesIt)
{
    Folders folders(tests::test_context());
    struct Case {
        const char* name;
        bool existed;
        const char* current;  // nullptr: no file; "/": a folder
        const wchar_t* message_start;  // nullptr: succeeds; the path follows
        const char* after;  // the target afterwards, as `current`
        int changes;        // file-system changes made
    };
    const Case cases[] = {
        {"already restored", true, "saved", nullptr, "saved", 0},
        {"changed file rewritten", true, "installed", nullptr, "saved", 4},
        {"missing file and folder recreated", true, nullptr, nullptr, "saved", 5},
        {"added file removed", false, "installed", nullptr, nullptr, 1},
        {"added file already gone", false, nullptr, nullptr, nullptr, 0},
        {"folder where a file was", true, "/", messages::replace_failed, "/", 5},
        // the folder is refused when it is opened for the deletion, before anything is changed
        {"folder where a file was added", false, "/", messages::added_file_delete_failed, "/", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tests::TempFolder temp;
        BackupEntry entry;
        entry.target_path = temp / L"папка\\ru.po";
        entry.existed = c.existed;
        if (c.existed) {
            entry.saved_content = tests::to_bytes("saved");
            entry.saved_digest = sha256_hex(entry.saved_content);
        }
        if (c.current != nullptr && std::string(c.current) == "/")
            tests::make_folder(entry.target_path);
        else if (c.current != nullptr)
            tests::write_file(entry.target_path, c.current);
        std::wstring message;
        int changes = 0;
        {
            tests::FaultInjection counting;
            message = tests::failure_text([&] { restore_entry(folders, entry); });
            changes = counting.changes();
        }
        EXPECT_EQ(message, c.message_start == nullptr ? L"" : c.message_start + entry.target_path);
        EXPECT_EQ(changes, c.changes);
        if (c.after == nullptr)
            EXPECT_FALSE(tests::exists(entry.target_path));
        else if (std::string(c.after) == "/")
            EXPECT_TRUE(tests::list_tree(entry.target_path).empty());
        else
            EXPECT_EQ(tests::read_file(entry.target_path), c.after);
    }
}

TEST(RestoreEntry, FailedDeletionOfAnAddedFile)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    BackupEntry entry;
    entry.target_path = temp / L"KelvaneMenuFix.cs";
    tests::write_file(entry.target_path, "installed");
    tests::FaultInjection faults;
    faults.fail({tests::ChangeCall::delete_file, L"\\KelvaneMenuFix.cs"});
    EXPECT_EQ(tests::failure_text([&] { restore_entry(folders, entry); }),
              messages::added_file_delete_failed + entry.target_path);
    EXPECT_EQ(tests::read_file(entry.target_path), "installed");
}

// The undo of a failed installation's file changes: the made ones, newest first, each only on a
// file that still holds what the installation wrote.
TEST(UndoChanges, GoesOnPastFailuresAndCollectsThemNewestFirst)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    const auto entry = [&](int i, const char* saved, const std::string& installed) {
        BackupEntry made;
        made.target_path = temp / (L"file" + std::to_wstring(i));
        made.existed = saved != nullptr;
        if (made.existed) {
            made.saved_content = tests::to_bytes(saved);
            made.saved_digest = sha256_hex(made.saved_content);
        }
        made.installed_digest = sha256_hex(installed);
        tests::write_file(made.target_path, installed);
        return made;
    };
    std::vector<BackupEntry> entries = {
        entry(0, "saved 0", "installed 0"),  // restored
        entry(1, nullptr, "added 1"),        // added, but its deletion fails
        entry(2, "saved 2", "installed 2"),  // its write fails
        entry(3, "saved 3", "installed 3"),  // changed by another program since: left alone
        entry(4, nullptr, "added 4"),        // beyond the count: untouched
    };
    tests::write_file(entries[3].target_path, "edited by another program");

    std::vector<Change> changes;
    for (const BackupEntry& made : entries) changes.push_back(install_file_change(made));
    {
        tests::FaultInjection counting;
        EXPECT_EQ(undo_changes(folders, changes), L"");
        EXPECT_EQ(counting.changes(), 0);
    }
    for (std::size_t i = 0; i < 4; ++i) changes[i].made = true;
    {
        tests::FaultInjection faults;
        faults.fail({tests::ChangeCall::delete_file, L"\\file1"});
        faults.fail({tests::ChangeCall::move, L"\\file2.new-"});
        EXPECT_EQ(undo_changes(folders, changes), messages::changed_by_other_program + entries[3].target_path + L"\n" +
                                             messages::replace_failed + display_path(long_path(entries[2].target_path)) + L"\n" +
                                             messages::added_file_delete_failed + entries[1].target_path + L"\n");
    }
    EXPECT_EQ(tests::read_file(entries[0].target_path), "saved 0");
    EXPECT_EQ(tests::read_file(entries[1].target_path), "added 1");
    EXPECT_EQ(tests::read_file(entries[2].target_path), "installed 2");
    EXPECT_EQ(tests::read_file(entries[3].target_path), "edited by another program");
    EXPECT_EQ(tests::read_file(entries[4].target_path), "added 4");
}
