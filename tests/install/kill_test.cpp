// An installation of the demo killed at every file-system change: no original byte is lost, and
// the restore of the interrupted backup returns the installation and the project as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "backup/manifest.h"
#include "install/interrupted.h"
#include "install/restore.h"
#include "install/uninstall.h"
#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/reading.h"
#include "foundation/text.h"
#include "record/backup_layout.h"
#include "support/apps_lines.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

// Installs the demo in a process that ends itself just before the change `moment` (a number or
// a name, as install_kill_host takes it).
int run_killed_install(const std::wstring& moment, const DemoLayout& demo)
{
    return run_process(program_folder() + L"\\install_kill_host.exe", L"install_kill_host \"" + moment + L"\" \"" +
                                                                           demo.unity_root + L"\" \"" +
                                                                           demo.project_folder + L"\"");
}

std::string relative_to_root(const DemoLayout& demo, const std::wstring& path)
{
    std::string relative = wide_to_utf8(path.substr(demo.root.size() + 1));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
}

// A temporary file of an interrupted verified write: "<target>.new-{GUID}" beside a target of the
// manifest, empty or holding that target's new content (the content goes out in one write), so
// nothing of anyone else's.
bool is_interrupted_write(const BackupManifest& manifest, const DemoLayout& demo, const std::string& path,
                          const std::string& content)
{
    for (const BackupEntry& entry : manifest.entries) {
        const std::string target = relative_to_root(demo, entry.target_path);
        const std::string prefix = target + ".new-{";
        if (path.size() == prefix.size() + 37 && path.rfind(prefix, 0) == 0 && path.back() == '}' &&
            (content.empty() || sha256_hex(content) == entry.installed_digest))
            return true;
    }
    return false;
}

// After an installation that was ended at `moment`: no original byte is lost, the only new files
// of the user's side are those of an interrupted write (counted), and the restore of the interrupted
// backup returns everything. False when the installation was not ended (the moment lay beyond it).
bool check_killed_installation(Folders& folders, const std::wstring& moment, int& interrupted_writes)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const TreeState before = user_state(demo);
    const std::map<std::string, std::string> original(before.begin(), before.end());
    const std::string label = wide_to_utf8(moment);
    const int code = run_killed_install(moment, demo);
    if (code == 0) return false;
    EXPECT_EQ(code, 99) << label;
    if (code != 99) return true;

    const std::vector<std::wstring> backups = backup_folders(demo);
    EXPECT_LE(backups.size(), 1u) << label;
    const std::vector<std::string> differences = state_differences(before, user_state(demo));
    if (backups.empty() || !exists(backups[0] + L"\\manifest.txt")) {
        // killed before the manifest was complete: the commit never began
        EXPECT_EQ(differences, std::vector<std::string>{}) << label;
        return true;
    }
    const std::wstring backup = backups[0];
    const BackupManifest manifest = read_manifest(folders, backup);

    // every original byte is still in place or in a saved copy that has its recorded digest
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        const BackupEntry& entry = manifest.entries[i];
        const auto found = original.find(relative_to_root(demo, entry.target_path));
        EXPECT_EQ(entry.existed, found != original.end()) << label;
        if (!entry.existed || found == original.end()) continue;
        EXPECT_EQ(entry.saved_digest, sha256_hex(found->second)) << label;
        const std::string saved = read_file(BackupLayout{backup, {}}.saved_copy(i));
        EXPECT_EQ(saved, found->second) << label << " " << i;
    }

    // the only files of the user's side that are new are those of an interrupted write
    for (const auto& [path, content] : user_state(demo)) {
        if (original.contains(path)) continue;
        if (is_interrupted_write(manifest, demo, path, content)) ++interrupted_writes;
    }

    // the restore undoes what was done and removes the temporary files of an interrupted write
    run_restore(backup, tests::test_context());
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{}) << label;
    return true;
}

TEST(InstallKill, KilledAtEveryChangeLosesNoByteAndRestoreReturnsEverything)
{
    Folders folders(tests::test_context());
    int killed = 0;
    int interrupted_writes = 0;
    for (int k = 1; check_killed_installation(folders, std::to_wstring(k), interrupted_writes); ++k) ++killed;
    // backup folder, package copies, saved copies, manifest and the commit lie in the run
    EXPECT_GT(killed, 60);
    EXPECT_GT(interrupted_writes, 0);
}

// The copies in the preparation folder and the saved copies are written by several threads at once:
// ended at moments that fall anywhere among those writes (0 to 30 ms after the first file of the
// package copy: most fall among the copies, some beyond the manifest), an installation still loses
// nothing and is restored.
TEST(InstallKill, KilledAtRandomMomentsOfTheParallelWritesLosesNoByte)
{
    Folders folders(tests::test_context());
    std::mt19937 random(20261231);
    std::uniform_int_distribution<int> microseconds(0, 30000);
    int killed = 0;
    int interrupted_writes = 0;
    for (int round = 0; round < 24; ++round) {
        const std::wstring moment = L"create:\\prepared\\com.unity.burst\\Editor\\+" +
                                    std::to_wstring(microseconds(random));
        if (check_killed_installation(folders, moment, interrupted_writes)) ++killed;
    }
    EXPECT_GT(killed, 12);
}

// An installation of the demo killed at every second change (from `first` on), followed by another
// installation and the uninstall (`next_install`) or by the uninstall alone: the run that takes the
// interrupted backup up names it, no backup folder is left without its status, and every original
// byte is back. Returns how many were killed.
int kill_and_take_up(int first, bool next_install)
{
    int killed = 0;
    for (int k = first;; k += 2) {
        const std::string label = std::to_string(k);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        const TreeState before = user_state(demo);
        const int code = run_killed_install(std::to_wstring(k), demo);
        if (code == 0) break;
        EXPECT_EQ(code, 99) << label;
        if (code != 99) break;
        ++killed;
        // a backup folder without its status is what the next run takes up (killed after the status,
        // the installation had finished all but its last steps in the project)
        std::vector<std::wstring> left = backup_folders(demo);
        EXPECT_LE(left.size(), 1u) << label;
        std::erase_if(left, [](const std::wstring& backup) { return !status_of(backup).empty(); });
        if (next_install) {
            const InstallResult installed = run_install(demo_install(demo), tests::test_context());
            if (!left.empty()) EXPECT_NE(installed.notes.find(left[0]), std::wstring::npos) << label;
        }
        const UninstallResult uninstalled = run_uninstall(demo.unity_root, tests::test_context());
        EXPECT_TRUE(uninstalled.nothing_installed_left()) << label << " " << wide_to_utf8(uninstalled.failure);
        if (!next_install && !left.empty()) {
            EXPECT_EQ(uninstalled.finished.size(), 1u) << label;
            if (!uninstalled.finished.empty()) EXPECT_EQ(uninstalled.finished[0].backup_folder, left[0]) << label;
        }
        for (const std::wstring& backup : backup_folders(demo)) EXPECT_NE(status_of(backup), "") << label;
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{}) << label;
    }
    return killed;
}

// The next installation takes up what a killed one left (at the odd changes), and so does the
// uninstall (at the even ones): between them, every change of the installation.
TEST(InstallKill, KilledAtEveryOddChangeTheNextInstallTakesItUp) { EXPECT_GT(kill_and_take_up(1, true), 30); }
TEST(InstallKill, KilledAtEveryEvenChangeTheUninstallTakesItUp) { EXPECT_GT(kill_and_take_up(2, false), 30); }

// The project as a user finds it, its KelvaneBackups included, leaving out what the records of the
// backups named keep there (the record of each and its package folder, Packages-<digest of its name>).
std::map<std::string, std::string> project_without(const DemoLayout& demo, const std::vector<std::wstring>& backups)
{
    std::vector<std::string> kept;
    for (const std::wstring& backup : backups) {
        const BackupLayout layout{backup, demo.project_folder};
        for (const std::wstring& folder : {layout.project_record(), layout.project_backups()})
            kept.push_back(wide_to_utf8(folder.substr(demo.project_folder.size() + 1)) + "/");
    }
    for (std::string& prefix : kept) std::replace(prefix.begin(), prefix.end(), '\\', '/');
    std::map<std::string, std::string> state;
    for (const auto& [path, content] : snapshot_tree(demo.project_folder))
        if (std::none_of(kept.begin(), kept.end(), [&](const std::string& prefix) { return path.rfind(prefix, 0) == 0; }))
            state[path] = content;
    return state;
}

// Takes up a killed installation by another installation and the uninstall, or by the uninstall
// alone, which must leave nothing installed; adds the next installation's backup to the records and
// gives the lines that name what the take-up finished.
std::wstring take_up_killed_installation(const DemoLayout& demo, bool next_install, std::vector<std::wstring>& records,
                                         const std::string& label)
{
    std::wstring lines;
    if (next_install) {
        const InstallResult installed = run_install(demo_install(demo), tests::test_context());
        lines = installed.notes;
        records.push_back(installed.backup_folder);
    }
    const UninstallResult uninstalled = run_uninstall(demo.unity_root, tests::test_context());
    EXPECT_TRUE(uninstalled.nothing_installed_left()) << label;
    if (!next_install) lines = finished_interruption_lines(uninstalled.finished);
    return lines;
}

// The project as project_without gives it, less the folders made for added files, which stay by
// design (state_differences) where the project had none before; none in KelvaneBackups.
std::map<std::string, std::string> project_as_left(const DemoLayout& demo, const std::vector<std::wstring>& records,
                                                   const std::map<std::string, std::string>& before)
{
    std::map<std::string, std::string> found = project_without(demo, records);
    std::erase_if(found, [&](const auto& entry) {
        return entry.first.back() == '/' && !before.contains(entry.first) && entry.first.rfind("KelvaneBackups/", 0) != 0;
    });
    return found;
}

// An installation with a project and packages killed at every change before its manifest, then
// another installation and the uninstall, or the uninstall alone: the run that takes the killed
// installation up removes what it left in the project (its record and its prepared package copies)
// and names each folder, so the project holds byte for byte what it held before, besides the
// project's KelvaneBackups with its .gitignore, which stay as after every installation, and the
// records of the installation that followed.
TEST(InstallKill, KilledBeforeItsManifestLeavesNothingInTheProject)
{
    int killed = 0;
    for (int k = 1;; ++k) {
        bool manifest_written = false;
        for (const bool next_install : {true, false}) {
            const std::string label = std::to_string(k) + (next_install ? " install" : " uninstall");
            TempFolder temp;
            const DemoLayout demo = lay_out_demo(temp.path());
            std::map<std::string, std::string> expected = project_without(demo, {});
            ASSERT_EQ(expected.count("KelvaneBackups/"), 0u);
            ASSERT_EQ(run_killed_install(std::to_wstring(k), demo), 99) << label;
            const std::vector<std::wstring> left = backup_folders(demo);
            ASSERT_LE(left.size(), 1u) << label;
            if (!left.empty() && exists(left[0] + L"\\manifest.txt")) {
                manifest_written = true;
                break;
            }
            if (next_install) ++killed;
            // what the killed run made in the project
            std::vector<std::wstring> made;
            if (!left.empty()) {
                const BackupLayout layout{left[0], demo.project_folder};
                for (const std::wstring& folder : {layout.project_backups(), layout.project_record()})
                    if (exists(folder)) made.push_back(folder);
            }
            std::vector<std::wstring> records;
            const std::wstring lines = take_up_killed_installation(demo, next_install, records, label);
            for (const std::wstring& folder : made)
                EXPECT_NE(lines.find(std::wstring(messages::interrupted_project_part_removed) + folder), std::wstring::npos)
                    << label << " " << wide_to_utf8(folder) << "\n" << wide_to_utf8(lines);
            EXPECT_EQ(backup_folders(demo), records) << label;
            const std::map<std::string, std::string> found = project_as_left(demo, records, expected);
            if (found.contains("KelvaneBackups/")) {
                expected["KelvaneBackups/"] = "";
                expected["KelvaneBackups/.gitignore"] = "*\n";
            }
            EXPECT_EQ(found, expected) << label;
        }
        if (manifest_written) break;
    }
    // the backup folder, the note, the project's record and every file of the package copies
    EXPECT_GT(killed, 10);
}

// The changes of a successful installation of the demo, numbered as install_kill_host counts them:
// the first after its manifest is complete and the move of its last prepared package copy into
// Packages.
std::pair<int, int> changes_from_manifest_to_last_package_move()
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    std::vector<RecordedChange> changes;
    {
        FaultInjection recorder;
        run_install(demo_install(demo), tests::test_context());
        changes = recorder.recorded();
    }
    int last_move = 0;
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (changes[i].call == ChangeCall::move && changes[i].path.find(L"\\prepared\\") != std::wstring::npos)
            last_move = static_cast<int>(i) + 1;
    return {position_of(changes, NamedChange{ChangeCall::move, L"\\manifest.txt"}) + 1, last_move};
}

// An installation with a project and packages killed at every change from its complete manifest to
// the move of its last package copy into Packages, then another installation and the uninstall, or
// the uninstall alone: the undo of the killed installation removes the prepared copies it never
// moved in (they hold what it made of them), then the preparation folder, and the package folder of
// its backup when no copy had moved in (else that folder holds the copies its undo parked), and
// names each folder; the project holds byte for byte what it held before, besides the records of
// the installations.
TEST(InstallKill, KilledBeforeItsLastPackageMoveLeavesNoPreparedCopy)
{
    const auto [first, last] = changes_from_manifest_to_last_package_move();
    ASSERT_GT(first, 1);
    ASSERT_GE(last, first);
    for (int k = first; k <= last; ++k) {
        for (const bool next_install : {true, false}) {
            const std::string label = std::to_string(k) + (next_install ? " install" : " uninstall");
            TempFolder temp;
            const DemoLayout demo = lay_out_demo(temp.path());
            const TreeState before = user_state(demo);
            std::map<std::string, std::string> expected = project_without(demo, {});
            ASSERT_EQ(run_killed_install(std::to_wstring(k), demo), 99) << label;
            const std::vector<std::wstring> left = backup_folders(demo);
            ASSERT_EQ(left.size(), 1u) << label;
            ASSERT_TRUE(exists(left[0] + L"\\manifest.txt")) << label;
            Folders folders(tests::test_context());
            const BackupManifest manifest = read_manifest(folders, left[0]);
            const BackupLayout layout{left[0], demo.project_folder};
            // what the undo of the killed run must remove: every copy still waiting to be moved in
            std::vector<std::wstring> removed;
            for (const PackageCopyRequest& copy : manifest.package_copies)
                if (exists(layout.prepared_package(utf8_to_wide(copy.package_name))))
                    removed.push_back(layout.prepared_package(utf8_to_wide(copy.package_name)));
            ASSERT_FALSE(removed.empty()) << label;
            const bool none_moved = removed.size() == manifest.package_copies.size();
            removed.push_back(parent_path(layout.prepared_package(L"-")));
            if (none_moved) removed.push_back(layout.project_backups());

            std::vector<std::wstring> records{left[0]};
            const std::wstring lines = take_up_killed_installation(demo, next_install, records, label);
            for (const std::wstring& folder : removed) {
                const std::wstring line = std::wstring(messages::interrupted_project_part_removed) + folder;
                EXPECT_NE(lines.find(line), std::wstring::npos) << label << " " << wide_to_utf8(folder) << "\n"
                                                                << wide_to_utf8(lines);
                EXPECT_FALSE(exists(folder)) << label;
            }
            EXPECT_EQ(lines.find(messages::interrupted_prepared_copy_left), std::wstring::npos) << label;
            // what is left of the killed run's package folder: only the copies its undo parked
            for (const std::string& path : list_tree(layout.project_backups()))
                EXPECT_EQ(path.rfind("restored/", 0), 0u) << label << " " << path;
            EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{}) << label;
            const std::map<std::string, std::string> found = project_as_left(demo, records, expected);
            expected["KelvaneBackups/"] = "";
            expected["KelvaneBackups/.gitignore"] = "*\n";
            EXPECT_EQ(found, expected) << label;
        }
    }
}

// "--restore --path" the backup folder of an installation killed before it moved its first package
// copy in, or the Unity folder: the report names the copies removed (every copy of the manifest), then the preparation folder
// and the package folder of the backup, and the log says so too.
TEST(InstallKill, RestoreOfAKilledInstallationNamesThePreparedCopiesItRemoves)
{
    for (const bool by_unity_folder : {false, true}) {
        TempFolder temp;
        TempFolder reports;
        const DemoLayout demo = lay_out_demo(temp.path());
        const TreeState before = user_state(demo);
        ASSERT_EQ(run_killed_install(L"move:\\Packages\\com.unity.burst", demo), 99);
        ASSERT_EQ(backup_folders(demo).size(), 1u);
        const std::wstring backup = backup_folders(demo)[0];
        const BackupLayout layout{backup, demo.project_folder};
        std::wstring expected = messages::restore_succeeded;
        if (by_unity_folder) expected += L"\n" + (messages::interrupted_rolled_back + backup);
        Folders folders(tests::test_context());
        const BackupManifest manifest = read_manifest(folders, backup);
        ASSERT_FALSE(manifest.package_copies.empty());
        for (const PackageCopyRequest& copy : manifest.package_copies)
            expected += L"\n" + (messages::interrupted_project_part_removed +
                                  layout.prepared_package(utf8_to_wide(copy.package_name)));
        expected += L"\n" + (messages::interrupted_project_part_removed + parent_path(layout.prepared_package(L"-")));
        expected += L"\n" + (messages::interrupted_project_part_removed + layout.project_backups());
        const std::wstring program = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
        EXPECT_EQ(run_process(program, L"Kelvane.exe --restore --quiet --path \"" +
                                           (by_unity_folder ? demo.unity_root : backup) + L"\" --report \"" +
                                           (reports / L"r.txt") + L"\""),
                  0);
        EXPECT_EQ(without_kept_program_removal(read_file(reports / L"r.txt")), "exit_code=0\n" + wide_to_utf8(expected) + "\n")
            << by_unity_folder;
        EXPECT_NE(read_file(backup + L"\\log.txt")
                      .find(wide_to_utf8(messages::interrupted_project_part_removed + layout.project_backups())),
                  std::string::npos);
        EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
        EXPECT_FALSE(exists(layout.project_backups()));
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    }
}

// A prepared copy that no longer holds what the killed installation made of it (a file added since)
// is not proven to be that installation's: its undo leaves it as it is, with the folders it lies in,
// and names it.
TEST(InstallKill, PreparedCopyChangedSinceTheKillIsLeftAndNamed)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    ASSERT_EQ(run_killed_install(L"move:\\Packages\\com.unity.burst", demo), 99);
    ASSERT_EQ(backup_folders(demo).size(), 1u);
    const BackupLayout layout{backup_folders(demo)[0], demo.project_folder};
    const std::wstring copy = layout.prepared_package(L"com.unity.burst");
    ASSERT_TRUE(exists(copy));
    write_file(copy + L"\\notes.txt", "mine\n");
    const std::vector<std::string> found = list_tree(copy);
    const UninstallResult uninstalled = run_uninstall(demo.unity_root, tests::test_context());
    EXPECT_TRUE(uninstalled.nothing_installed_left());
    ASSERT_EQ(uninstalled.finished.size(), 1u);
    EXPECT_EQ(uninstalled.finished[0].prepared_copies_left, std::vector<std::wstring>{copy});
    const std::wstring lines = finished_interruption_lines(uninstalled.finished);
    EXPECT_NE(lines.find(std::wstring(messages::interrupted_prepared_copy_left) + copy), std::wstring::npos)
        << wide_to_utf8(lines);
    EXPECT_EQ(lines.find(std::wstring(messages::interrupted_project_part_removed) + copy), std::wstring::npos);
    EXPECT_EQ(list_tree(copy), found);
    EXPECT_EQ(read_file(copy + L"\\notes.txt"), "mine\n");
}

// "--restore --path <Unity folder>" after an installation killed just before its status file: the
// interrupted installation is undone first, as a restore of its folder would undo it, and the report
// names it; there was nothing else to restore, and the run ends with 0.
TEST(InstallKill, RestoreByUnityFolderTakesUpAKilledInstallation)
{
    TempFolder temp;
    TempFolder reports;
    const DemoLayout demo = lay_out_demo(temp.path());
    const TreeState before = user_state(demo);
    ASSERT_EQ(run_killed_install(L"create:\\status.txt.new-", demo), 99);
    ASSERT_EQ(backup_folders(demo).size(), 1u);
    const std::wstring backup = backup_folders(demo)[0];
    const std::wstring program = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
    EXPECT_EQ(run_process(program, L"Kelvane.exe --restore --quiet --path \"" + demo.unity_root + L"\" --report \"" +
                                       (reports / L"r.txt") + L"\""),
              0);
    EXPECT_EQ(read_file(reports / L"r.txt"), "exit_code=0\n" + wide_to_utf8(std::wstring(messages::restore_succeeded) + L"\n" +
                                                                             messages::interrupted_rolled_back + backup) +
                                                 "\n");
    EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

// Killed between moving the package copy into Packages and writing the status: the restore of the
// interrupted backup takes the copy out again and puts every file back.
TEST(InstallKill, KilledBeforeTheStatusFileRestoresEverything)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const TreeState before = user_state(demo);
    ASSERT_EQ(run_killed_install(L"create:\\status.txt.new-", demo), 99);
    ASSERT_EQ(backup_folders(demo).size(), 1u);
    const std::wstring backup = backup_folders(demo)[0];
    EXPECT_FALSE(exists(backup + L"\\status.txt"));
    EXPECT_EQ(read_file(demo.project_folder + L"\\Packages\\com.unity.burst\\package.json"),
              source_file(L"demo\\packages\\original\\com.unity.burst\\package.json"));
    run_restore(backup, tests::test_context());
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_FALSE(exists(demo.project_folder + L"\\Packages\\com.unity.burst"));
}

// The undo `operation` (restore, uninstall, or project: the uninstall of the project from its own
// record) of the demo with packages killed at every file-system change: the next one counts what
// was already undone and finishes the job, with every original byte back.
void kill_undo_at_every_change(const std::wstring& operation)
{
    {
        SCOPED_TRACE(wide_to_utf8(operation));
        int killed = 0;
        for (int k = 1;; ++k) {
            TempFolder temp;
            const DemoLayout demo = lay_out_demo(temp.path());
            const TreeState before = user_state(demo);
            const std::wstring backup = install_demo(demo);
            const int code = run_process(program_folder() + L"\\install_kill_host.exe",
                                         L"install_kill_host " + std::to_wstring(k) + L" \"" + demo.unity_root + L"\" \"" +
                                             demo.project_folder + L"\" " + operation);
            if (code == 0) break;  // k lies beyond the last change
            ASSERT_EQ(code, 99) << k;
            ++killed;
            const std::wstring record = demo.project_folder + L"\\KelvaneBackups\\" + last_component(backup);
            if (operation == L"project") {
                // the next uninstall of the project: its part is back, the Unity installation's stays
                const std::wstring kelvane = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
                EXPECT_EQ(run_process(kelvane, L"Kelvane.exe --uninstall --quiet --path \"" + demo.project_folder + L"\""), 0)
                    << k;
                EXPECT_EQ(status_of(record), "restored_hash_verified\n") << k;
                const auto project_part = [](const TreeState& state) {
                    TreeState part;
                    for (const auto& entry : state)
                        if (entry.first.rfind("Unity/", 0) != 0) part.push_back(entry);
                    return part;
                };
                EXPECT_EQ(state_differences(project_part(before), project_part(user_state(demo))), std::vector<std::string>{})
                    << k;
                continue;
            }
            if (operation == L"restore") {
                run_restore(backup, tests::test_context());
            } else {
                // the next --uninstall, as a deployment tool runs it again
                const std::wstring kelvane = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
                EXPECT_EQ(run_process(kelvane, L"Kelvane.exe --uninstall --quiet --path \"" + demo.unity_root + L"\""), 0)
                    << k;
            }
            EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{}) << k;
            EXPECT_EQ(status_of(backup), "restored_hash_verified\n") << k;
            // once finished, a second restore is refused as before
            EXPECT_NE(failure_text([&] { run_restore(backup, tests::test_context()); }), L"") << k;
        }
        // the project's part alone has fewer changes
        EXPECT_GT(killed, operation == L"project" ? 10 : 20);
    }
}

TEST(UndoKill, KilledAtEveryChangeTheNextRunFinishesTheJob)
{
    for (const std::wstring operation : {L"restore", L"uninstall"}) kill_undo_at_every_change(operation);
}

TEST(UndoKill, KilledAtEveryChangeOfAProjectsUninstallTheNextOneFinishesIt) { kill_undo_at_every_change(L"project"); }

}  // namespace
}  // namespace kelvane::tests
