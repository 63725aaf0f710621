/*
 * Checks where payload files land for a manifest's editor and project folders, first by entry
 * index and then through the list of files to write, which must agree on the same three paths.
 */
#include <gtest/gtest.h>

#include "backup_fixture.h"
#include "foundation/messages.h"
#include "record/payload_targets.h"

using namespace kelvane;

TEST(PayloadTargetPath, FollowsEditorAndProjectFolders)
{
    BackupManifest manifest;
    manifest.editor_folder = L"C:\\Unity\\6000.4.4f1\\Editor";
    EXPECT_EQ(payload_target_path(manifest, 0), L"C:\\Unity\\6000.4.4f1\\Editor\\Data\\Localization\\ru.po");
    // The instructions go beside Editor, not into it: the last component of editor_folder is
    // dropped before the file name is added.
    EXPECT_EQ(payload_target_path(manifest, 1), L"C:\\Unity\\6000.4.4f1\\Инструкция-Кельвейн.txt");
    const std::wstring refused = messages::invalid_backup_entry;
    // Entry 2 belongs to the project, so while project_folder is empty it must fail instead of
    // yielding a path without a root.
    EXPECT_EQ(tests::failure_text([&] { payload_target_path(manifest, 2); }), refused);
    manifest.project_folder = L"D:\\Мой проект";
    EXPECT_EQ(payload_target_path(manifest, 2), L"D:\\Мой проект\\Assets\\Editor\\KelvaneMenuFix.cs");
    // With the project now set, only the index can cause the refusal: 3 is the first past the end.
    EXPECT_EQ(tests::failure_text([&] { payload_target_path(manifest, 3); }), refused);
    EXPECT_EQ(tests::failure_text([&] { payload_target_path(manifest, 17); }), refused);
}

// The running build's list: every file an installation writes, where the list puts it; the
// project's only with a project.
TEST(PayloadTarget, ListedFilesFollowEditorAndProjectFolders)
{
    BackupManifest manifest;
    manifest.editor_folder = L"C:\\Unity\\6000.4.4f1\\Editor";
    // Captures manifest by reference, so the second call sees the project_folder assigned between
    // the two.
    const auto targets = [&] {
        std::vector<std::wstring> found;
        for (const PayloadFile& file : payload_files_to_write(manifest)) found.push_back(target_path_in(manifest, target_of(file)));
        return found;
    };
    // Vector equality also fixes the order, which matches indices 0, 1 and 2 above.
    EXPECT_EQ(targets(), (std::vector<std::wstring>{L"C:\\Unity\\6000.4.4f1\\Editor\\Data\\Localization\\ru.po",
                                                    L"C:\\Unity\\6000.4.4f1\\Инструкция-Кельвейн.txt"}));
    manifest.project_folder = L"D:\\Мой проект";
    EXPECT_EQ(targets(), (std::vector<std::wstring>{L"C:\\Unity\\6000.4.4f1\\Editor\\Data\\Localization\\ru.po",
                                                    L"C:\\Unity\\6000.4.4f1\\Инструкция-Кельвейн.txt",
                                                    L"D:\\Мой проект\\Assets\\Editor\\KelvaneMenuFix.cs"}));
}
