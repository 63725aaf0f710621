/*
 * Checks how backup folders are named and placed, how the status file is written, and which paths
 * a BackupLayout yields. Whatever touches the disk happens inside a TempFolder and is read back
 * through the support helpers. For the Unity side and the project side alike, a directory link is
 * put where the backup root belongs, and the folder behind it must stay empty. The layout paths
 * are compared as plain text.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "backup/backup_folder.h"
#include "backup_fixture.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

using namespace kelvane;

namespace {

bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool is_upper_hex(wchar_t c) { return is_digit(c) || (c >= L'A' && c <= L'F'); }

// yyyymmdd-hhmmss-{8-4-4-4-12}, upper-case hexadecimal digits.
bool is_backup_folder_name(const std::wstring& name)
{
    // In the shape, d stands for a decimal digit and h for an upper-case hexadecimal one; hyphens
    // and braces stand for themselves. Ranges are not checked, so a month of 99 would pass.
    const std::wstring shape = L"dddddddd-dddddd-{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}";
    // Equal lengths, 54 characters, keep name[i] in range in the loop below.
    if (name.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == L'd' ? !is_digit(name[i]) : shape[i] == L'h' ? !is_upper_hex(name[i]) : name[i] != shape[i])
            return false;
    }
    return true;
}

}  // namespace

TEST(MakeBackupFolder, NewFolderBesideEditorWithStampAndGuid)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    const std::wstring editor = temp / L"Unity\\Editor";
    tests::make_folder(editor);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::wstring first = make_backup_folder(folders, editor);
    const std::wstring second = make_backup_folder(folders, editor);
    // Both calls can fall within one second and get equal stamps, so the GUID has to tell the
    // folders apart.
    EXPECT_NE(first, second);
    for (const std::wstring& folder : {first, second}) {
        EXPECT_EQ(parent_path(folder), temp / L"Unity\\KelvaneBackups");
        EXPECT_TRUE(is_backup_folder_name(last_component(folder))) << wide_to_utf8(folder);
        EXPECT_EQ(last_component(folder).substr(0, 4), std::to_wstring(now.wYear));
    }
    // Sorted because the GUIDs decide the order when the stamps are equal. Comparing the whole
    // tree also shows that both folders start empty.
    std::vector<std::string> expected{wide_to_utf8(last_component(first)) + "/",
                                      wide_to_utf8(last_component(second)) + "/"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tests::list_tree(temp / L"Unity\\KelvaneBackups"), expected);
}

TEST(MakeBackupFolder, BackupRootThatIsALinkIsRefusedAndNothingCreated)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::make_folder(temp / L"Unity\\Editor");
    tests::make_folder(temp / L"elsewhere");
    tests::make_directory_link(temp / L"elsewhere", temp / L"Unity\\KelvaneBackups");
    EXPECT_EQ(tests::failure_text([&] { make_backup_folder(folders, temp / L"Unity\\Editor"); }),
              messages::path_through_link + (temp / L"Unity\\KelvaneBackups"));
    // The message alone would not show whether a folder had been made through the link before the
    // refusal.
    EXPECT_TRUE(tests::list_tree(temp / L"elsewhere").empty());
}

TEST(WriteStatus, OneValueAndALineFeed)
{
    tests::TempFolder temp;
    Folders folders(tests::test_context());
    write_status(folders, BackupLayout{temp.path(), {}}, status_installed);
    EXPECT_EQ(tests::read_file(temp / L"status.txt"), "installed_hash_verified\n");
    EXPECT_EQ(tests::read_file(temp / L"status.txt").size(), 24u);
    // The second text is 20 bytes against 24 before, so a write that did not truncate would leave
    // the tail of the old value behind.
    write_status(folders, BackupLayout{temp.path(), {}}, status_rollback_incomplete);
    EXPECT_EQ(tests::read_file(temp / L"status.txt"), "rollback_incomplete\n");
    // No temporary file may remain beside the status.
    EXPECT_EQ(tests::list_tree(temp.path()), std::vector<std::string>{"status.txt"});
}

TEST(ProjectBackupFolder, NamedAfterTheDigestOfTheBackupFolderName)
{
    // sha256 of "20260305-090703-{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}"
    const BackupLayout layout{L"C:\\Unity\\KelvaneBackups\\20260305-090703-{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}",
                              L"C:\\Проект"};
    const std::wstring folder =
        L"C:\\Проект\\KelvaneBackups\\Packages-6a8c3bb52242463d531aae22d9b40d5fc39bb968283869c08e4ade02a27e1591";
    EXPECT_EQ(layout.project_backups(), folder);
    EXPECT_EQ(layout.prepared_package(L"com.unity.timeline"), folder + L"\\prepared\\com.unity.timeline");
    EXPECT_EQ(layout.restored_package(L"com.unity.timeline"), folder + L"\\restored\\com.unity.timeline");
    EXPECT_EQ(layout.rolled_back_package(L"com.unity.timeline"), folder + L"\\rolled-back\\com.unity.timeline");
    // Saved packages lie in the backup folder beside Editor, whereas the prepared, restored and
    // rolled-back ones above lie under the project.
    EXPECT_EQ(layout.saved_package(L"com.unity.timeline"), layout.folder + L"\\original-packages\\com.unity.timeline");
    EXPECT_EQ(layout.saved_copy(3), layout.folder + L"\\3.original");
    EXPECT_EQ(layout.manifest(), layout.folder + L"\\manifest.txt");
    EXPECT_EQ(layout.status(), layout.folder + L"\\status.txt");
    // the project's backup root is no link
    tests::TempFolder temp;
    tests::make_folder(temp / L"elsewhere");
    tests::make_directory_link(temp / L"elsewhere", temp / L"KelvaneBackups");
    Folders folders(tests::test_context());
    EXPECT_EQ(tests::failure_text([&] { create_project_backup_root(folders, temp.path()); }),
              messages::path_through_link + (temp / L"KelvaneBackups"));
    EXPECT_TRUE(tests::list_tree(temp / L"elsewhere").empty());
}
