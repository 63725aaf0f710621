// A list with the oddities that the format allows: a trailing tab on a P line, doubled
// separators and a backslash in paths, a P line after F lines, a last line without a line feed.
#include <gtest/gtest.h>

#include "packages/package_list.h"

using namespace kelvane;

TEST(PackageListOddities, AreReadAsWritten)
{
    const PackageList list = read_package_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "demo.package");
    EXPECT_EQ(list[0].version, "1.0.0");
    EXPECT_EQ(list[0].cache_fingerprint, "71d418bb84452f7416f7e3bf21da2e702794097c");
    EXPECT_EQ(list[0].package_json_sha256, KELVANE_OTHER_DIGEST);
    ASSERT_EQ(list[0].files.size(), 1u);
    EXPECT_EQ(list[0].files[0].relative_path, L"Editor//Menu.cs");
    EXPECT_EQ(list[0].files[0].resource_id, 1000);
    EXPECT_EQ(list[0].files[0].translated_sha256, KELVANE_TRANSLATED_DIGEST);
    EXPECT_EQ(list[0].files[0].accepted_sha256, (std::vector<std::string>{"-", KELVANE_OTHER_DIGEST}));
    EXPECT_EQ(list[1].name, "second.package");
    EXPECT_EQ(list[1].cache_fingerprint, "short");
    ASSERT_EQ(list[1].files.size(), 2u);
    EXPECT_EQ(list[1].files[0].relative_path, L"Editor\\Window.cs");
    EXPECT_EQ(list[1].files[0].resource_id, 1001);
    EXPECT_EQ(list[1].files[0].accepted_sha256, std::vector<std::string>{KELVANE_OTHER_DIGEST});
    EXPECT_EQ(list[1].files[1].relative_path, L"a.txt");
    EXPECT_EQ(list[1].files[1].resource_id, 1002);
    EXPECT_EQ(list[1].files[1].accepted_sha256, std::vector<std::string>{"-"});
}
