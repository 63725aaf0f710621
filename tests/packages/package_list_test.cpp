// The demo payload's package list, and the field splitting that the list format is built on.
#include <gtest/gtest.h>

#include "foundation/payload.h"
#include "packages/package_list.h"

using namespace kelvane;

TEST(SplitFields, CutsAtEveryDelimiterAndDropsOnlyTheEmptyPieceAfterAFinalOne)
{
    using Fields = std::vector<std::string>;
    const struct {
        std::string text;
        char delimiter;
        Fields fields;
    } cases[] = {
        {"", '\t', {}},
        {"\t", '\t', {""}},
        {"a", '\t', {"a"}},
        {"a\tb", '\t', {"a", "b"}},
        {"a\tb\t", '\t', {"a", "b"}},
        {"\ta", '\t', {"", "a"}},
        {"a\t\tb", '\t', {"a", "", "b"}},
        {"a\t\t", '\t', {"a", ""}},
        {"-", ',', {"-"}},
        {"-,abc", ',', {"-", "abc"}},
        {"a,b\tc", ',', {"a", "b\tc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_fields(c.text, c.delimiter), c.fields) << c.text;
}

TEST(PackageList, DemoPayloadGivesItsThreePackagesInListOrder)
{
    const PackageList list = read_package_list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "com.unity.burst");
    EXPECT_EQ(list[0].version, "1.8.29");
    EXPECT_EQ(list[0].cache_fingerprint, "71d418bb84452f7416f7e3bf21da2e702794097c");
    EXPECT_EQ(list[0].package_json_sha256, "5e3e9feb6221f9f6878402b54a6f1ee905eb7454885ab0190c47bb496ce6903d");
    EXPECT_EQ(list[1].name, "com.unity.settings-manager");
    EXPECT_EQ(list[1].version, "2.1.1");
    EXPECT_EQ(list[2].name, "com.unity.timeline");
    EXPECT_EQ(list[2].version, "1.8.12");
    EXPECT_EQ(list[0].files.size(), 3u);
    EXPECT_EQ(list[1].files.size(), 2u);
    EXPECT_EQ(list[2].files.size(), 3u);

    const PackageFileRecord& added = list[0].files[1];
    EXPECT_EQ(added.relative_path, L"Editor/BurstLocalizationRu.cs");
    EXPECT_EQ(added.resource_id, 1001);
    EXPECT_EQ(added.translated_sha256, "7d7b122c35350e2801bb7ef617ea24f8901be289d5b45435c666ab1e7edc7b0b");
    EXPECT_EQ(added.accepted_sha256, std::vector<std::string>{"-"});
    const PackageFileRecord& last = list[2].files[2];
    EXPECT_EQ(last.relative_path, L"Editor/Window/TimelineWindowStrings.cs");
    EXPECT_EQ(last.resource_id, 1007);
    EXPECT_EQ(last.accepted_sha256,
              std::vector<std::string>{"2eb56cc57f00c8fe948c79a54f6790105f82a58e7a005071c7c013ebac6d46f9"});

    std::int32_t expected_id = 1000;
    for (const PackageRecord& record : list)
        for (const PackageFileRecord& file : record.files) {
            EXPECT_EQ(file.resource_id, expected_id++);
            EXPECT_EQ(sha256_hex(load_payload(static_cast<std::uint16_t>(file.resource_id))), file.translated_sha256);
        }
}
