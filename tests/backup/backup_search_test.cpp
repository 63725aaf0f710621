// Which backup a restore takes: the backup folder named, or the newest backup of a finished
// installation in a KelvaneBackups folder or of a Unity installation.
#include <gtest/gtest.h>

#include "backup/backup_search.h"
#include "backup_fixture.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "unity/unity_layout.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

const std::wstring none_installed = messages::no_installed_backup;

// A backup folder of root with a status file holding `status` (none when null).
std::wstring lay_out_backup(const std::wstring& root, const std::wstring& name, const char* status)
{
    const std::wstring folder = root + L"\\" + name;
    make_folder(folder);
    if (status != nullptr) write_file(folder + L"\\status.txt", status);
    return folder;
}

std::wstring name_of(const wchar_t* stamp, wchar_t last_digit)
{
    return std::wstring(stamp) + L"-{00000000-0000-0000-0000-00000000000" + last_digit + L"}";
}

}  // namespace

TEST(BackupSearch, NewestInstalledBackupHasTheGreatestNameAndExactlyTheInstalledStatus)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    const std::wstring root = temp / L"KelvaneBackups";
    const char installed[] = "installed_hash_verified\n";
    lay_out_backup(root, name_of(L"20250101-000000", L'1'), installed);
    const std::wstring newest = lay_out_backup(root, name_of(L"20250301-120000", L'2'), installed);
    lay_out_backup(root, name_of(L"20250301-115959", L'3'), installed);
    // later, but not the state of a finished installation
    lay_out_backup(root, name_of(L"20250401-000000", L'4'), "restored_hash_verified\n");
    lay_out_backup(root, name_of(L"20250501-000000", L'5'), nullptr);
    lay_out_backup(root, name_of(L"20250601-000000", L'6'), "rolled_back_hash_verified\n");
    lay_out_backup(root, name_of(L"20250701-000000", L'7'), "rollback_incomplete\n");
    lay_out_backup(root, name_of(L"20250801-000000", L'8'), "installed_hash_verified\r\n");
    lay_out_backup(root, name_of(L"20250901-000000", L'9'), "installed_hash_verified");
    // later, but no backup folder names, or no folder, or a link
    lay_out_backup(root, L"20251001-000000-{0000000a-0000-0000-0000-00000000000a}", installed);
    lay_out_backup(root, L"20251101-000000-{00000000-0000-0000-0000-00000000000B}x", installed);
    lay_out_backup(root, L"2025120-000000-{00000000-0000-0000-0000-00000000000C}", installed);
    lay_out_backup(root, L"newest", installed);
    write_file(root + L"\\" + name_of(L"29991231-235959", L'D'), installed);
    make_directory_link(newest, root + L"\\" + name_of(L"29991231-235959", L'E'));

    EXPECT_EQ(newest_installed_backup(folders, root), newest);
}

TEST(BackupSearch, WithoutAnInstalledBackupTheRootIsNamed)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    const std::wstring empty = temp / L"empty\\KelvaneBackups";
    make_folder(empty);
    const std::wstring restored = temp / L"restored\\KelvaneBackups";
    lay_out_backup(restored, name_of(L"20250101-000000", L'1'), "restored_hash_verified\n");
    for (const std::wstring& root : {empty, restored, temp / L"missing\\KelvaneBackups"}) {
        SCOPED_TRACE(wide_to_utf8(root));
        EXPECT_EQ(failure_text([&] { newest_installed_backup(folders, root); }), none_installed + root);
    }
}

// The folder a restore is given, and the backup folder it takes (or the message it fails with).
TEST(BackupSearch, WhatARestoreOfAFolderTakes)
{
    InstalledDemo demo(without_project());
    const std::wstring root = demo.unity_root + L"\\KelvaneBackups";
    lay_out_backup(root, name_of(L"20000101-000000", L'1'), "installed_hash_verified\n");
    const std::wstring later = lay_out_backup(root, name_of(L"29991231-235959", L'2'), "restored_hash_verified\n");
    const std::wstring other_unity = demo.temp / L"Другая Unity";
    lay_out_editor(other_unity, L"2022_3_1f1");
    make_folder(demo.temp / L"Просто папка");
    make_folder(demo.temp / L"Пусто\\KelvaneBackups");
    struct Case {
        std::wstring given;
        std::wstring taken;    // empty: refused
        std::wstring refusal;
    };
    const std::vector<Case> cases = {
        {demo.backup_folder, demo.backup_folder, L""},
        {demo.backup_folder + L"\\x\\..", demo.backup_folder, L""},
        // a backup folder whose installation did not finish is still taken as named
        {later, later, L""},
        {root, demo.backup_folder, L""},
        {demo.unity_root + L"\\kelvanebackups", demo.unity_root + L"\\kelvanebackups\\" + last_component(demo.backup_folder),
         L""},
        {demo.unity_root, demo.backup_folder, L""},
        {demo.editor_folder, demo.backup_folder, L""},
        // an editor of another version has its backups all the same
        {other_unity, L"", none_installed + other_unity + L"\\KelvaneBackups"},
        {other_unity + L"\\Editor", L"", none_installed + other_unity + L"\\KelvaneBackups"},
        {demo.temp / L"Пусто\\KelvaneBackups", L"", none_installed + (demo.temp / L"Пусто\\KelvaneBackups")},
        // neither: the manifest reader refuses the folder itself, as for any folder without a manifest
        {demo.temp / L"Просто папка", demo.temp / L"Просто папка", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.given));
        if (c.refusal.empty())
            EXPECT_EQ(backup_folder_to_restore(c.given, tests::test_context()), c.taken);
        else
            EXPECT_EQ(failure_text([&] { backup_folder_to_restore(c.given, tests::test_context()); }), c.refusal);
    }
}
