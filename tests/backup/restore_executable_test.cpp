// --restore through the shipped executable.
#include <gtest/gtest.h>

#include "backup_fixture.h"
#include "foundation/paths.h"
#include "foundation/text.h"

using namespace kelvane;
using kelvane::tests::InstalledDemo;

namespace {

int run_restore_exe(const std::wstring& backup_folder, const std::wstring& report)
{
    const std::wstring exe = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"));
    return tests::run_process(exe, L"Kelvane.exe --restore --quiet --path \"" + backup_folder + L"\" --report \"" +
                                       report + L"\"");
}

}  // namespace

TEST(KelvaneExeRestore, RestoresAndReports)
{
    InstalledDemo demo;
    tests::TempFolder reports;
    EXPECT_EQ(run_restore_exe(demo.backup_folder, reports / L"r.txt"), 0);
    EXPECT_EQ(tests::read_file(reports / L"r.txt"),
              "exit_code=0\n" +
                  wide_to_utf8(L"Исходные файлы восстановлены и проверены. Сохраните работу и перезапустите Unity.") +
                  "\n");
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
    EXPECT_EQ(tests::read_file(demo.backup_folder + L"\\status.txt"), "restored_hash_verified\n");
}

TEST(KelvaneExeRestore, RefusedRestoreExitsWithOneAndItsMessage)
{
    InstalledDemo demo;
    const std::wstring catalogue = demo.target(0);
    tests::write_file(catalogue, "edited by hand\n");
    const auto before = tests::snapshot_tree(demo.temp.path());
    tests::TempFolder reports;
    EXPECT_EQ(run_restore_exe(demo.backup_folder, reports / L"r.txt"), 1);
    EXPECT_EQ(tests::read_file(reports / L"r.txt"),
              "exit_code=1\n" +
                  wide_to_utf8(tests::changed_file + catalogue) +
                  "\n");
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
}
