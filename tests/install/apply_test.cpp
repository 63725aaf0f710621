// Preparing translated project-local package copies straight from their sources, which stay as they
// are and are saved nowhere; a source that is not the supported build is refused.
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
    Folders folders(tests::test_context());
    apply_package_translations(folders, manifest, read_package_list(), BackupLayout{temp / L"Backup", manifest.project_folder}, {});
    EXPECT_EQ(list_tree(temp.path()), std::vector<std::string>{});
}

// The source is judged by what the copy's one reading of it found: a hand-edited file is refused,
// the source stays as it is, and nothing is saved of it.
TEST(PackageApply, HandEditedSourceIsRefusedAndLeftAsItIs)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring source = demo.project_folder + burst_cache;
    write_file(source + L"\\Editor\\BurstMenu.cs", "// edited by hand\n");
    const TreeState edited = snapshot_tree(source);
    BackupManifest manifest;
    manifest.editor_folder = demo.editor_folder;
    manifest.project_folder = demo.project_folder;
    manifest.package_copies.push_back(PackageCopyRequest{"com.unity.burst", "", "", {}, source, {}});
    const std::wstring backup = temp / L"Unity\\KelvaneBackups\\20260101-000000-{00000000-0000-0000-0000-000000000000}";
    make_folder(backup);
    try {
        Folders folders(tests::test_context());
        apply_package_translations(folders, manifest, read_package_list(), BackupLayout{backup, manifest.project_folder}, {});
        FAIL() << "accepted a changed package";
    } catch (const OperationError& failure) {
        EXPECT_EQ(error_text(failure), std::wstring(messages::package_sources_changed) + L"com.unity.burst");
    }
    EXPECT_EQ(snapshot_tree(source), edited);
    EXPECT_FALSE(exists(BackupLayout{backup, {}}.saved_package(L"com.unity.burst")));
    EXPECT_FALSE(exists(demo.project_folder + L"\\Packages\\com.unity.burst"));
}

// Another program changes a file of the package cache that the translation replaces while the copy
// is being made: the copy's reading of the source finds the change, and the installation is refused
// before it changes anything in the project.
TEST(PackageApply, SourceChangedWhileItIsCopiedIsRefused)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring menu = L"\\Editor\\BurstMenu.cs";
    std::wstring message;
    TreeState expected;
    {
        FaultInjection other_program;
        other_program.after({ChangeCall::create_directory, L"\\prepared\\com.unity.burst"}, [&] {
            write_file(demo.project_folder + burst_cache + menu, "// edited by another program\n");
            expected = user_state(demo);
        });
        message = install_failure(demo);
    }
    EXPECT_EQ(message, std::wstring(messages::package_sources_changed) + L"com.unity.burst");
    EXPECT_EQ(state_differences(expected, user_state(demo)), std::vector<std::string>{});
    EXPECT_FALSE(exists(demo.project_folder + L"\\Packages\\com.unity.burst"));
}

// A cached package with one file already translated is accepted; the copy ends fully translated.
TEST(PackageApply, SourceWithTranslatedFilesEndsFullyTranslated)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    copy_tree(source_path(L"demo\\packages\\translated\\com.unity.burst\\Editor"),
                demo.project_folder + burst_cache + L"\\Editor");
    const TreeState cache = snapshot_tree(demo.project_folder + burst_cache);
    install_demo(demo);
    EXPECT_EQ(snapshot_tree(demo.project_folder + burst_cache), cache);
    EXPECT_EQ(snapshot_tree(demo.project_folder + L"\\Packages\\com.unity.burst"), translated_package("com.unity.burst"));
}

}  // namespace
}  // namespace kelvane::tests
