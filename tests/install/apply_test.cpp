// Preparing translated project-local package copies: the untranslated package is saved first and
// the copy is made from that saved copy; a source that is not the supported build is refused.
#include <gtest/gtest.h>


#include "backup/backup_folder.h"
#include "backup/manifest.h"
#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/install.h"
#include "packages/apply.h"
#include "record/backup_layout.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

const std::wstring burst_cache = L"\\Library\\PackageCache\\com.unity.burst@71d418bb8445";

TEST(PackageApply, WithoutCopyRequestsCreatesNothing)
{
    TempFolder temp;
    BackupManifest manifest;
    manifest.project_folder = temp / L"Project";
    Folders folders;
    apply_package_translations(folders, manifest, read_package_list(), BackupLayout{temp / L"Backup", manifest.project_folder}, {});
    EXPECT_EQ(list_tree(temp.path()), std::vector<std::string>{});
}

TEST(PackageApply, HandEditedSourceIsRefusedBeforeAnyTranslatedFileIsWritten)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring source = demo.project_folder + burst_cache;
    write_file(source + L"\\Editor\\BurstMenu.cs", "// edited by hand\n");
    BackupManifest manifest;
    manifest.editor_folder = demo.editor_folder;
    manifest.project_folder = demo.project_folder;
    manifest.package_copies.push_back(PackageCopyRequest{"com.unity.burst", "", "", source});
    const std::wstring backup = temp / L"Unity\\KelvaneBackups\\20260101-000000-{00000000-0000-0000-0000-000000000000}";
    make_folder(backup);
    try {
        Folders folders;
        apply_package_translations(folders, manifest, read_package_list(), BackupLayout{backup, manifest.project_folder}, {});
        FAIL() << "accepted a changed package";
    } catch (const OperationError& failure) {
        EXPECT_EQ(error_text(failure), std::wstring(messages::package_sources_changed) + L"com.unity.burst");
    }
    // the saved copy is judged by what its copying read: nothing goes into the preparation folder
    EXPECT_EQ(snapshot_tree(BackupLayout{backup, {}}.saved_package(L"com.unity.burst")), snapshot_tree(source));
    EXPECT_FALSE(exists(BackupLayout{backup, demo.project_folder}.prepared_package(L"com.unity.burst")));
}

// Another program changes the package cache after the backup copy was taken: the project-local
// copy is made from the backup, so it holds the untranslated files as they were saved.
TEST(PackageApply, PreparedCopyIsMadeFromTheSavedCopy)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring asmdef = L"\\Editor\\Unity.Burst.Editor.asmdef";
    const std::string saved_asmdef = read_file(demo.project_folder + burst_cache + asmdef);
    std::wstring backup;
    {
        FaultInjection other_program;
        other_program.after({ChangeCall::create_directory, L"\\prepared\\com.unity.burst"},
                            [&] { write_file(demo.project_folder + burst_cache + asmdef, "{}\n"); });
        backup = install_demo(demo);
    }
    EXPECT_EQ(read_file(demo.project_folder + L"\\Packages\\com.unity.burst" + asmdef), saved_asmdef);
    EXPECT_EQ(snapshot_tree(BackupLayout{backup, {}}.saved_package(L"com.unity.burst")), original_package("com.unity.burst"));
    EXPECT_EQ(snapshot_tree(demo.project_folder + L"\\Packages\\com.unity.burst"), translated_package("com.unity.burst"));
}

// A cached package with one file already translated is accepted; the copy ends fully translated.
TEST(PackageApply, SourceWithTranslatedFilesEndsFullyTranslated)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    copy_tree(source_path(L"demo\\packages\\translated\\com.unity.burst\\Editor"),
                demo.project_folder + burst_cache + L"\\Editor");
    const TreeState cache = snapshot_tree(demo.project_folder + burst_cache);
    const std::wstring backup = install_demo(demo);
    EXPECT_EQ(snapshot_tree(BackupLayout{backup, {}}.saved_package(L"com.unity.burst")), cache);
    EXPECT_EQ(snapshot_tree(demo.project_folder + L"\\Packages\\com.unity.burst"), translated_package("com.unity.burst"));
}

}  // namespace
}  // namespace kelvane::tests
