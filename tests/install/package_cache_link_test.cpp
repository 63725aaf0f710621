// A file of the package cache with a second name (a hard link a user made to a file that user may
// not read) is refused before its bytes are copied into the project's package copy or the backup.
#include <gtest/gtest.h>

#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "install/install.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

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

    EXPECT_EQ(install_failure(demo), messages::hard_linked_file + long_path(planted));
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_FALSE(exists(demo.project_folder + L"\\Packages\\com.unity.burst"));
    // the bytes landed nowhere: not in the backup, not in a prepared copy
    for (const auto& [name, content] : snapshot_tree(temp.path()))
        if (name.find("PackageCache/") == std::string::npos) EXPECT_NE(content, secret) << name;
    for (const std::wstring& backup : backup_folders(demo)) EXPECT_EQ(status_of(backup), "");
    EXPECT_EQ(read_file(outside / L"secret.txt"), secret);
}

}  // namespace
}  // namespace kelvane::tests
