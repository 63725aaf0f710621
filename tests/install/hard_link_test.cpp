// Files with a second name (a hard link a user made to a file elsewhere) in an installation: their
// bytes are not copied, and the attributes of the file elsewhere are not changed.
#include <gtest/gtest.h>

#include <windows.h>

#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/install.h"
#include "support/test_support.h"
#include "support/windows_rules.h"

namespace kelvane::tests {
namespace {

// A file of the package cache that is a second name of a file the user may not read is refused
// before its bytes are copied into the project's package copy or the backup.
TEST(InstallRefusals, HardLinkedFileInThePackageCacheIsNotCopied)
{
    TempFolder temp;
    TempFolder outside;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::string secret = "a file the user may not read\n";
    write_file(outside / L"secret.txt", secret);
    const std::wstring planted =
        demo.project_folder + L"\\Library\\PackageCache\\com.unity.burst@71d418bb8445\\Editor\\Secret.cs";
    make_hard_link(outside / L"secret.txt", planted);
    const TreeState before = user_state(demo);

    EXPECT_EQ(install_failure(demo), messages::hard_linked_file + display_path(long_path(planted)));
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_FALSE(exists(demo.project_folder + L"\\Packages\\com.unity.burst"));
    // the bytes landed nowhere: not in the backup, not in a prepared copy
    for (const auto& [name, content] : snapshot_tree(temp.path()))
        if (name.find("PackageCache/") == std::string::npos) EXPECT_NE(content, secret) << name;
    for (const std::wstring& backup : backup_folders(demo)) EXPECT_EQ(status_of(backup), "");
    EXPECT_EQ(read_file(outside / L"secret.txt"), secret);
}

// A read-only ru.po that another program turns, between the check and the write, into a second name
// of a read-only file elsewhere: the installation fails at it, and the file elsewhere keeps its bytes
// and its read-only bit (Windows replaces no read-only file, so the bit would have come off first).
TEST(InstallRefusals, ReadOnlyTargetHardLinkedBeforeItsWriteKeepsTheOtherFilesAttributes)
{
    TempFolder temp;
    TempFolder outside;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring catalogue = demo.editor_folder + L"\\Data\\Localization\\ru.po";
    const std::wstring other = outside / L"protected.txt";
    write_file(other, "a read-only file elsewhere\n");
    write_file(catalogue, "the catalogue before\n");
    ASSERT_TRUE(SetFileAttributesW(long_path(other).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(long_path(catalogue).c_str(), FILE_ATTRIBUTE_READONLY));
    std::wstring message;
    {
        FaultInjection faults;
        faults.before({ChangeCall::create_file, L"\\ru.po.new-"}, [&] {
            SetFileAttributesW(long_path(catalogue).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(long_path(catalogue).c_str());
            make_hard_link(other, catalogue);
        });
        message = install_failure(demo);
    }
    const std::wstring refusal = messages::hard_linked_file + display_path(long_path(catalogue));
    EXPECT_EQ(message.substr(0, refusal.size()), refusal) << wide_to_utf8(message);
    EXPECT_EQ(read_file(other), "a read-only file elsewhere\n");
    EXPECT_EQ(GetFileAttributesW(long_path(other).c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    SetFileAttributesW(long_path(other).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace kelvane::tests
