// A restore takes a backup folder only from the KelvaneBackups folder of the installation that
// its manifest names: a copy anywhere else, complete and valid as it is, is refused before
// anything changes.
#include <gtest/gtest.h>

#include "install/restore.h"
#include "backup_fixture.h"
#include "foundation/paths.h"
#include "foundation/text.h"

using namespace kelvane;
using kelvane::tests::InstalledDemo;

namespace {

// The folder that would have been accepted follows this text, not the one that was given.
const std::wstring out_of_place = L"Резервная копия восстанавливается только из папки KelvaneBackups рядом с Editor той "
                                  L"установки Unity, для которой она создана: ";

}  // namespace

TEST(RestorePlace, BackupFolderOutsideItsKelvaneBackupsIsRefusedAndNothingChanges)
{
    InstalledDemo demo(tests::without_project());
    const std::wstring name = last_component(demo.backup_folder);
    // In turn: an unrelated folder, one level too deep, one level too high, and the KelvaneBackups
    // of another root. Each copy keeps the original folder name, so the name cannot be what causes
    // the refusal.
    const std::vector<std::wstring> elsewhere = {
        demo.temp / (L"Downloads\\" + name),
        demo.unity_root + L"\\KelvaneBackups\\inner\\" + name,
        demo.unity_root + L"\\" + name,
        demo.temp / (L"Other Unity\\KelvaneBackups\\" + name),
    };
    for (const std::wstring& copy : elsewhere) tests::copy_tree(demo.backup_folder, copy);
    // Taken after the copies are laid out, so that they belong to the state that must stay
    // unchanged.
    const auto before = tests::snapshot_tree(demo.temp.path());
    for (const std::wstring& copy : elsewhere)
        EXPECT_EQ(tests::failure_text([&] { run_restore(copy, tests::test_context()); }), out_of_place + demo.unity_root + L"\\KelvaneBackups")
            << wide_to_utf8(copy);
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);

    // The folder in its place, however its path is spelt, restores.
    run_restore(demo.unity_root + L"\\KELVANEBACKUPS\\" + name, tests::test_context());
    // Success here shows that the backup itself was restorable and that the refusals above came
    // from the place alone.
    EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "restored_hash_verified\n");
}

TEST(KelvaneExeRestore, BackupFolderInDownloadsEndsWithOneAndTheMessage)
{
    InstalledDemo demo(tests::without_project());
    const std::wstring copy = demo.temp / (L"Downloads\\" + last_component(demo.backup_folder));
    tests::copy_tree(demo.backup_folder, copy);
    const auto before = tests::snapshot_tree(demo.temp.path());
    // The report goes to a separate temporary folder; inside demo.temp it would itself change the
    // snapshot compared at the end.
    tests::TempFolder reports;
    const std::wstring exe = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
    // The command line repeats the program name as its first argument, and both paths are quoted
    // because they may contain spaces.
    EXPECT_EQ(tests::run_process(exe, L"Kelvane.exe --restore --quiet --path \"" + copy + L"\" --report \"" +
                                          (reports / L"r.txt") + L"\""),
              1);
    EXPECT_EQ(tests::read_file(reports / L"r.txt"),
              "exit_code=1\n" + wide_to_utf8(out_of_place + demo.unity_root + L"\\KelvaneBackups") + "\n");
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
}
