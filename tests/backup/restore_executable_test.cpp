// --restore through the shipped executable.
#include <gtest/gtest.h>

#include "backup_fixture.h"
#include "install/apps_entry.h"
#include "support/apps_lines.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

using namespace kelvane;
using kelvane::tests::InstalledDemo;

namespace {

// Held as UTF-8 because the reports are read back as narrow strings; both successful restores
// below expect it right after the exit code line.
const std::string restore_result =
    wide_to_utf8(messages::restore_succeeded);

// Returns the exit code of the process. Both paths are quoted since they may contain spaces. Under
// the usual Windows argument rules a trailing backslash would escape the closing quote, so pass
// folders without one.
int run_restore_exe(const std::wstring& backup_folder, const std::wstring& report)
{
    const std::wstring exe = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
    return tests::run_process(exe, L"Kelvane.exe --restore --quiet --path \"" + backup_folder + L"\" --report \"" +
                                       report + L"\"");
}

}  // namespace

TEST(KelvaneExeRestore, RestoresAndReports)
{
    InstalledDemo demo;
    tests::TempFolder reports;
    EXPECT_EQ(run_restore_exe(demo.backup_folder, reports / L"r.txt"), 0);
    // The whole report is compared, so apart from what the helper takes out, an additional line
    // fails the test.
    EXPECT_EQ(tests::without_kept_program_removal(tests::read_file(reports / L"r.txt")), "exit_code=0\n" + restore_result + "\n");
    // The backups are left out because the restore leaves its new status and the parked package
    // copy there.
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
    EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "restored_hash_verified\n");
}

TEST(KelvaneExeRestore, RefusedRestoreExitsWithOneAndItsMessage)
{
    InstalledDemo demo;
    const std::wstring catalogue = demo.target(0);
    tests::write_file(catalogue, "edited by hand\n");
    // Taken after the edit and with the backups included, so the refusal must leave both the
    // edited catalogue and the backup's status as they are.
    const auto before = tests::snapshot_tree(demo.temp.path());
    // A temporary folder of its own keeps the report out of the snapshots of the demo.
    tests::TempFolder reports;
    EXPECT_EQ(run_restore_exe(demo.backup_folder, reports / L"r.txt"), 1);
    EXPECT_EQ(tests::read_file(reports / L"r.txt"),
              "exit_code=1\n" +
                  wide_to_utf8(tests::changed_file + catalogue) +
                  "\n");
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
}

// The fixed uninstall command of a deployment: "--restore --path" with the Unity installation (or
// its Editor folder) restores the newest backup whose installation finished.
TEST(KelvaneExeRestore, UnityFolderRestoresItsNewestInstalledBackup)
{
    for (const bool editor_folder : {false, true}) {
        SCOPED_TRACE(editor_folder ? "Editor folder" : "Unity folder");
        // Each pass needs a new installation, because the restore uses up the one it is given.
        InstalledDemo demo(tests::without_project());
        // an older finished installation and a later restored one are passed over
        const std::wstring backups = demo.unity_root + L"\\KelvaneBackups";
        // The leading timestamps put the demo's backup between the two: 2000 is installed but not
        // the newest, 2999 is the newest but already restored.
        const std::wstring older = backups + L"\\20000101-000000-{00000000-0000-0000-0000-000000000001}";
        const std::wstring later = backups + L"\\29991231-235959-{00000000-0000-0000-0000-000000000002}";
        tests::write_file(older + L"\\status.txt", "installed_hash_verified\n");
        tests::write_file(later + L"\\status.txt", "restored_hash_verified\n");
        tests::TempFolder reports;
        EXPECT_EQ(run_restore_exe(editor_folder ? demo.editor_folder : demo.unity_root, reports / L"r.txt"), 0);
        // the older installation is still there: its entry is written
        EXPECT_EQ(tests::read_file(reports / L"r.txt"),
                  "exit_code=0\n" + restore_result + wide_to_utf8(tests::apps_entry_written_line()) + "\n");
        // Takes away the entry that the run has just reported, so that it does not outlast the
        // pass.
        remove_apps_entry(demo.unity_root);
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
        EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "restored_hash_verified\n");
        // Nothing was added to the older backup or taken from it.
        EXPECT_EQ(tests::list_tree(older), std::vector<std::string>{"status.txt"});
    }
}

TEST(KelvaneExeRestore, UnityFolderWithoutAnInstalledBackupExitsWithOne)
{
    InstalledDemo demo(tests::without_project());
    // With its only backup marked as restored, the installation has none left to choose.
    tests::write_file(demo.backup_folder + L"\\status.txt", "restored_hash_verified\n");
    const auto before = tests::snapshot_tree(demo.temp.path());
    tests::TempFolder reports;
    EXPECT_EQ(run_restore_exe(demo.unity_root, reports / L"r.txt"), 1);
    // The message names the folder that was searched, not the backup that was passed over.
    EXPECT_EQ(tests::read_file(reports / L"r.txt"),
              "exit_code=1\n" +
                  wide_to_utf8(messages::no_installed_backup + demo.unity_root +
                               L"\\KelvaneBackups") +
                  "\n");
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
}
