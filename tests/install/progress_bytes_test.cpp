// How far an installation, a restore and an uninstall are by their bytes: the total comes from the
// plan before the first byte of the work is counted, the count only grows, and at the end it stands
// at the total: the bytes the plan names, as the user's files on disk show them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "backup/manifest.h"
#include "demo_layout.h"
#include "files/operation_context.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/install.h"
#include "install/restore.h"
#include "install/uninstall.h"
#include "record/records.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

// The count as it stood at each step the operation reported, and at its end.
struct CountSeen {
    ProgressStep step = ProgressStep::checking;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

struct CountingRun {
    ByteCount bytes;
    std::vector<CountSeen> seen;
    OperationContext context = tests::test_context();

    CountingRun()
    {
        context.bytes = &bytes;
        context.progress = [this](ProgressStep step, std::size_t, std::size_t, const std::wstring&) {
            seen.push_back({step, bytes.done.load(), bytes.total.load()});
        };
    }
    // The count at the first report of the step.
    CountSeen at(ProgressStep step) const
    {
        for (const CountSeen& s : seen)
            if (s.step == step) return s;
        ADD_FAILURE() << "step " << static_cast<int>(step) << " not reported";
        return {};
    }
    // Checks that the total is fixed from the first step after the checks on (`expected`), that
    // nothing is counted before it, that the count never goes back, and that it ends at the total.
    void expect_counted(std::uint64_t expected) const
    {
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.front().done, 0u);
        std::uint64_t before = 0;
        for (const CountSeen& s : seen) {
            EXPECT_GE(s.done, before) << static_cast<int>(s.step);
            before = s.done;
            if (s.total != 0) {
                EXPECT_EQ(s.total, expected) << static_cast<int>(s.step);
            } else {
                EXPECT_EQ(s.done, 0u) << static_cast<int>(s.step);
            }
        }
        EXPECT_EQ(bytes.total.load(), expected);
        EXPECT_EQ(bytes.done.load(), expected);
    }
};

// The bytes of the files below a folder.
std::uint64_t files_bytes(const std::wstring& folder)
{
    std::uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(folder)))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

std::uint64_t file_bytes(const std::wstring& path) { return std::filesystem::file_size(std::filesystem::path(path)); }

TEST(ProgressBytes, InstallWithPackagesCountsTheCopiesTheSavedCopiesAndTheWrittenFiles)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::uint64_t burst_source =
        files_bytes(demo.project_folder + L"\\Library\\PackageCache\\com.unity.burst@71d418bb8445");
    ASSERT_GT(burst_source, 0u);

    CountingRun run;
    const InstallResult installed = run_install(demo_install(demo), run.context);
    ASSERT_FALSE(installed.backup_folder.empty());

    // the plan: the package cache read as its copy is made, each saved copy written (those of the
    // project's files in its record as well), each file of the installation written
    Folders folders(tests::test_context());
    const BackupManifest manifest = read_manifest(folders, installed.backup_folder);
    std::uint64_t saved = 0;
    std::uint64_t written = 0;
    for (const BackupEntry& entry : manifest.entries) {
        if (entry.existed) saved += file_bytes(entry.saved_copy) * (entry.target.base == TargetBase::project_folder ? 2 : 1);
        written += file_bytes(entry.target_path);
    }
    ASSERT_GT(saved, 0u);
    run.expect_counted(burst_source + saved + written);
    EXPECT_EQ(run.at(ProgressStep::checking).total, 0u);
    EXPECT_EQ(run.at(ProgressStep::preparing_packages).done, 0u);
    EXPECT_EQ(run.at(ProgressStep::backup).done, burst_source);
    EXPECT_EQ(run.at(ProgressStep::replacing_files).done, burst_source + saved);
}

// A restore and an uninstall of that installation: the installed package copy digested before it
// moves out, then every saved copy written back.
TEST(ProgressBytes, RestoreAndUninstallCountTheDigestedCopiesAndTheFilesPutBack)
{
    for (const bool uninstall : {false, true}) {
        SCOPED_TRACE(uninstall ? "uninstall" : "restore");
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        const std::wstring backup = install_demo(demo);
        const std::uint64_t installed_copy = files_bytes(demo.project_folder + L"\\Packages\\com.unity.burst");
        Folders folders(tests::test_context());
        std::uint64_t saved = 0;
        for (const BackupEntry& entry : read_manifest(folders, backup).entries)
            if (entry.existed) saved += file_bytes(entry.saved_copy);
        ASSERT_GT(saved, 0u);

        CountingRun run;
        if (uninstall)
            EXPECT_TRUE(run_uninstall(demo.unity_root, run.context).failure.empty());
        else
            run_restore(backup, run.context);
        EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
        run.expect_counted(installed_copy + saved);
        // the copy is read in the checks, before anything changes
        EXPECT_EQ(run.at(ProgressStep::moving_packages).done, installed_copy);
    }
}

// An uninstall of two installations, the newer one made over a catalogue changed by hand: the total
// holds the bytes of both undos before the first of them begins, and the count ends there, also for
// the older installation's catalogue, which the uninstall keeps as the hand left it.
TEST(ProgressBytes, UninstallOfSeveralInstallationsCountsThemAllFromTheStart)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring first = install_demo(demo);
    write_file(demo.editor_folder + L"\\Data\\Localization\\ru.po", "changed by hand\n");
    const std::wstring second = install_demo(demo);
    ASSERT_NE(first, second);
    Folders folders(tests::test_context());
    std::uint64_t expected = files_bytes(demo.project_folder + L"\\Packages\\com.unity.burst");
    for (const std::wstring& backup : {first, second})
        for (const BackupEntry& entry : read_manifest(folders, backup).entries)
            if (entry.existed) expected += file_bytes(entry.saved_copy);

    CountingRun run;
    const UninstallResult uninstalled = run_uninstall(demo.unity_root, run.context);
    EXPECT_TRUE(uninstalled.failure.empty()) << wide_to_utf8(uninstalled.failure);
    ASSERT_EQ(uninstalled.undone.size(), 2u);
    run.expect_counted(expected);
    // the newer installation's undo is seen with the whole total from its first step
    EXPECT_EQ(run.at(ProgressStep::checking).total, expected);
}

}  // namespace
}  // namespace kelvane::tests
