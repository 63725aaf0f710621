#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "backup/backup_folder.h"
#include "install/restore.h"
#include "install/uninstall.h"
#include "foundation/messages.h"
#include "record/changes.h"
#include "backup_fixture.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "files/trees.h"
#include "support/handle_paths.h"
#include "support/test_context.h"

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
    const auto change_all = [](bool saved_package) {
        return [saved_package](InstalledDemo& d) {
            tests::write_file(d.installed_copy() + L"\\Editor\\new.cs", "");
            tests::write_file(d.target(4), "// edited\n");
            tests::write_file(d.target(0), "edited\n");
            if (saved_package) tests::write_file(d.layout().saved_package(L"com.unity.timeline") + L"\\x", "");
        };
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
        // several changes: a saved package before the files, the files in their order before the copies
        {"added package file, catalogue and package copy changed", change_all(false), changed(0)},
        {"saved package, files and package copy changed", change_all(true),
         [](const InstalledDemo&) { return std::wstring(messages::saved_package_changed) + L"com.unity.timeline"; }},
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

namespace {

// The files an operation reads, each with the number of its opened handles that read from it: a
// table over the test's calls that remembers where each handle leads and notes it at its first read.
struct ReadState {
    FileSystemCalls inner{};
    tests::HandlePaths paths;
    std::mutex mutex;
    std::set<HANDLE> read;
    std::map<std::wstring, int> reads;
    // The first read of a file below `held` waits (up to 20 s) until reads below each of `awaited`
    // have begun; `waited_in_vain` when they did not.
    std::wstring held;
    std::vector<std::wstring> awaited;
    std::vector<HANDLE> begun;
    bool held_once = false;
    bool waited_in_vain = false;
};
ReadState read_state;

bool lies_below(const std::wstring& path, const std::wstring& folder)
{
    return !folder.empty() && path.compare(0, folder.size() + 1, folder + L"\\") == 0;
}

NTSTATUS NTAPI noting_create_file(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                                  PLARGE_INTEGER size, ULONG attributes, ULONG share, ULONG disposition, ULONG options,
                                  PVOID ea, ULONG ea_length)
{
    const std::wstring path = read_state.paths.of_name(object->RootDirectory, object->ObjectName->Buffer,
                                                       object->ObjectName->Length, read_state.inner);
    const NTSTATUS status =
        read_state.inner.create_file(handle, access, object, io, size, attributes, share, disposition, options, ea, ea_length);
    if (NT_SUCCESS(status)) read_state.paths.remember(*handle, path);
    return status;
}

BOOL WINAPI noting_read_file(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped)
{
    bool hold = false;
    {
        const std::lock_guard<std::mutex> lock(read_state.mutex);
        if (read_state.read.insert(file).second) {
            const std::wstring path = read_state.paths.of(file, read_state.inner);
            ++read_state.reads[path];
            for (std::size_t i = 0; i < read_state.awaited.size(); ++i)
                if (lies_below(path, read_state.awaited[i])) SetEvent(read_state.begun[i]);
            hold = lies_below(path, read_state.held) && !std::exchange(read_state.held_once, true);
        }
    }
    if (hold && WaitForMultipleObjects(static_cast<DWORD>(read_state.begun.size()), read_state.begun.data(), TRUE,
                                       20000) == WAIT_TIMEOUT) {
        const std::lock_guard<std::mutex> lock(read_state.mutex);
        read_state.waited_in_vain = true;
    }
    return read_state.inner.read_file(file, buffer, size, done, overlapped);
}

BOOL WINAPI noting_close(HANDLE handle)
{
    {
        const std::lock_guard<std::mutex> lock(read_state.mutex);
        read_state.read.erase(handle);
    }
    read_state.paths.forget(handle);
    return read_state.inner.close_handle(handle);
}

class ReadNoting {
public:
    ReadNoting()
        : calls_([](FileSystemCalls& calls) {
              read_state.inner = calls;
              read_state.paths.clear();
              read_state.reads.clear();
              read_state.read.clear();
              read_state.held_once = false;
              read_state.waited_in_vain = false;
              calls.create_file = &noting_create_file;
              calls.read_file = &noting_read_file;
              calls.close_handle = &noting_close;
          })
    {
    }
    ~ReadNoting()
    {
        wait_for_deferred();
        for (HANDLE event : read_state.begun) CloseHandle(event);
        read_state.begun.clear();
        read_state.awaited.clear();
        read_state.held.clear();
    }
    // The first read of a file below `held` waits until reads below each of `awaited` have begun.
    void hold_until(const std::wstring& held, const std::vector<std::wstring>& awaited)
    {
        const std::lock_guard<std::mutex> lock(read_state.mutex);
        read_state.held = held;
        read_state.awaited = awaited;
        for (std::size_t i = 0; i < awaited.size(); ++i) read_state.begun.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    bool waited_in_vain() const
    {
        const std::lock_guard<std::mutex> lock(read_state.mutex);
        return read_state.waited_in_vain;
    }
    // how many handles read each file, by its long path
    std::map<std::wstring, int> reads() const
    {
        const std::lock_guard<std::mutex> lock(read_state.mutex);
        return read_state.reads;
    }

private:
    tests::ChangedCalls calls_;
};

}  // namespace

// A restore reads each saved package file and each file of the installed copy once; a file it puts
// back it reads where it checks that the file holds what the installation wrote, once more just
// before the write (the state check), and as the write's read-back; a file the installation added,
// where it is checked and just before its deletion; each saved copy where the backup is checked and
// as it is written back.
TEST(RunRestore, ReadsEachFileOnce)
{
    InstalledDemo demo;
    const std::wstring root = long_path(demo.temp.path()) + L"\\";
    const std::wstring backup = long_path(demo.backup_folder) + L"\\";
    std::map<std::wstring, int> expected = {
        {root + L"Unity 6000.4.4f1\\Editor\\Unity.exe", 1},
        {backup + L"manifest.txt", 1},
        {backup + L"status.txt", 3},  // before the lock, after it, and the new status's read-back
        {backup + L"0.original", 2},
        {backup + L"1.original", 2},
        {backup + L"3.original", 2},
        {long_path(demo.target(0)), 3},
        {long_path(demo.target(1)), 3},
        {long_path(demo.target(2)), 2},
        {long_path(demo.target(3)), 3},
        {long_path(demo.target(4)), 2},
        {root + L"Мой проект\\ProjectSettings\\ProjectVersion.txt", 1},
    };
    ASSERT_EQ(demo.manifest.entries.size(), 5u);
    const std::wstring saved = long_path(demo.layout().saved_package(L"com.unity.timeline"));
    const std::wstring installed = long_path(demo.installed_copy());
    for (const std::wstring& tree : {saved, installed})
        for (const std::string& name : tests::list_tree(tree))
            if (name.back() != '/') {
                std::wstring path = tree + L"\\" + utf8_to_wide(name);
                std::replace(path.begin(), path.end(), L'/', L'\\');
                expected[path] = 1;
            }
    ASSERT_EQ(expected.size(), 26u);
    std::map<std::wstring, int> reads;
    {
        ReadNoting noting;
        run_restore(demo.backup_folder, tests::test_context());
        reads = noting.reads();
    }
    EXPECT_EQ(reads, expected);
}

// The saved packages, the installed files and the installed copy are read in one pass: a reading of
// the saved package that waits for the other two to begin is not waited for in vain, and the
// restore goes on.
TEST(RunRestore, ReadsTheSavedPackagesTheFilesAndTheCopiesInOnePass)
{
    InstalledDemo demo;
    {
        ReadNoting noting;
        noting.hold_until(long_path(demo.layout().saved_package(L"com.unity.timeline")),
                          {long_path(demo.installed_copy()), long_path(demo.project_folder + L"\\Packages\\com.unity.burst")});
        EXPECT_EQ(tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), L"");
        EXPECT_FALSE(noting.waited_in_vain());
    }
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
}

// An uninstall counts the bytes of its undos before the first begins without reading the saved
// copies: each is read where its undo checks the backup, and as it is written back.
TEST(RunUninstall, ReadsEachSavedCopyTwice)
{
    InstalledDemo demo;
    std::map<std::wstring, int> reads;
    {
        ReadNoting noting;
        const UninstallResult result = run_uninstall(demo.unity_root, tests::test_context());
        EXPECT_EQ(result.failure, L"");
        reads = noting.reads();
    }
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
    const std::wstring backup = long_path(demo.backup_folder) + L"\\";
    std::map<std::wstring, int> saved_copies;
    for (const auto& [path, count] : reads)
        if (path.rfind(backup, 0) == 0 && path.size() > 9 && path.compare(path.size() - 9, 9, L".original") == 0)
            saved_copies[path.substr(backup.size())] = count;
    EXPECT_EQ(saved_copies, (std::map<std::wstring, int>{{L"0.original", 2}, {L"1.original", 2}, {L"3.original", 2}}));
}
