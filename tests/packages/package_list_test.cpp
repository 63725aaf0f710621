// The package list: the demo payload's list read from its resources, damaged and odd lists parsed
// from text, and the field splitting that the list format is built on.
#include <gtest/gtest.h>

#include <map>

#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/payload.h"
#include "foundation/text.h"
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

namespace {

const std::string translated = "translated\n";
const std::string other_digest = "71ca6c640c88c35e1819aadb3d5eaa4f6fbc4437905190e2f91a49fa16cfbbae";
const std::string magic = "KELVANE-PACKAGES-1\n";
const std::string p_line = "P\tdemo.package\t1.0.0\t71d418bb84452f7416f7e3bf21da2e702794097c\t" + other_digest + "\n";

std::string f_line(const std::string& path, const std::string& number)
{
    return "F\tdemo.package\t" + path + "\t" + number + "\t" + sha256_hex(translated) + "\t-\n";
}

// Resources by number, hashed as read_package_list hashes them: a missing one is damaged data.
struct FakeResources {
    std::map<std::uint16_t, Bytes> resources;
    std::string operator()(std::uint16_t id) const
    {
        const auto found = resources.find(id);
        if (found == resources.end()) throw_operation_error(messages::payload_damaged);
        return sha256_hex(found->second);
    }
};

FakeResources translated_files(std::uint16_t count)
{
    FakeResources fake;
    for (std::uint16_t id = 1000; id < 1000 + count; ++id) fake.resources[id] = Bytes(translated.begin(), translated.end());
    return fake;
}

std::wstring parsing_failure(const std::string& text, const FakeResources& resources)
{
    try {
        parse_package_list(text, resources);
    } catch (const std::exception& failure) {
        return error_text(failure);
    }
    return L"(the list was accepted)";
}

}  // namespace

TEST(ParsePackageList, DamagedListsGiveTheirMessage)
{
    const std::wstring unreadable = messages::package_list_unreadable;
    const std::wstring damaged = messages::package_file_list_damaged;
    const std::wstring empty = messages::package_list_empty;
    const std::wstring bad_path = messages::invalid_package_file_path;
    const std::string f = f_line("Editor/Menu.cs", "1000");
    const struct {
        const char* name;
        std::string text;
        std::wstring message;
    } cases[] = {
        {"no magic", p_line + f, unreadable},
        {"magic with carriage return", "KELVANE-PACKAGES-1\r\n" + p_line + f, unreadable},
        {"magic only", magic, empty},
        {"P lines only", magic + p_line, empty},
        {"F line before its P line", magic + f + p_line, messages::unknown_embedded_package},
        {"number skipped", magic + p_line + f_line("Editor/Menu.cs", "1001"), damaged},
        {"number zero-padded", magic + p_line + f_line("Editor/Menu.cs", "01000"), damaged},
        {"empty accepted list",
         magic + p_line + "F\tdemo.package\tEditor/Menu.cs\t1000\t" + sha256_hex(translated) + "\t\n", damaged},
        {"empty line", magic + p_line + "\n" + f, damaged},
        {"other first field", magic + p_line + "X\tdemo.package\n" + f, damaged},
        {"empty path", magic + p_line + f_line("", "1000"), bad_path},
        {"leading two dots", magic + p_line + f_line("../Menu.cs", "1000"), bad_path},
        {"single dot element", magic + p_line + f_line("Editor/./Menu.cs", "1000"), bad_path},
        {"leading single dot", magic + p_line + f_line("./Menu.cs", "1000"), bad_path},
        {"two dots after an element", magic + p_line + f_line("Editor/../Menu.cs", "1000"), bad_path},
        {"leading slash", magic + p_line + f_line("/Editor/Menu.cs", "1000"), bad_path},
        {"leading backslash", magic + p_line + f_line("\\Editor\\Menu.cs", "1000"), bad_path},
        {"network prefix", magic + p_line + f_line("\\\\server\\share\\Menu.cs", "1000"), bad_path},
        {"drive letter", magic + p_line + f_line("C:/Editor/Menu.cs", "1000"), bad_path},
        {"colon", magic + p_line + f_line("Editor/Menu.cs:stream", "1000"), bad_path},
    };
    for (const auto& c : cases) EXPECT_EQ(parsing_failure(c.text, translated_files(1)), c.message) << c.name;

    EXPECT_EQ(parsing_failure(magic + p_line + f, FakeResources{}), messages::payload_damaged);
    FakeResources changed = translated_files(1);
    changed.resources[1000][0] = '#';
    EXPECT_EQ(parsing_failure(magic + p_line + f_line("Editor/BurstMenu.cs", "1000"), changed),
              std::wstring(messages::embedded_package_file_damaged) + L"Editor/BurstMenu.cs");
}

// A trailing tab on a P line, doubled separators and a backslash in paths, a P line after F lines,
// a last line without a line feed.
TEST(ParsePackageList, OdditiesTheFormatAllowsAreReadAsWritten)
{
    const std::string second = "second\n";
    FakeResources resources = translated_files(2);
    resources.resources[1002] = Bytes(second.begin(), second.end());
    const PackageList list = parse_package_list(
        magic + "P\tdemo.package\t1.0.0\t71d418bb84452f7416f7e3bf21da2e702794097c\t" + other_digest + "\t\n" +
            "F\tdemo.package\tEditor//Menu.cs\t1000\t" + sha256_hex(translated) + "\t-," + other_digest + "\n" +
            "P\tsecond.package\t2.0\tshort\t" + other_digest + "\n" + "F\tsecond.package\tEditor\\Window.cs\t1001\t" +
            sha256_hex(translated) + "\t" + other_digest + "\n" + "F\tsecond.package\ta.txt\t1002\t" +
            sha256_hex(second) + "\t-",
        resources);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "demo.package");
    EXPECT_EQ(list[0].version, "1.0.0");
    EXPECT_EQ(list[0].cache_fingerprint, "71d418bb84452f7416f7e3bf21da2e702794097c");
    EXPECT_EQ(list[0].package_json_sha256, other_digest);
    ASSERT_EQ(list[0].files.size(), 1u);
    EXPECT_EQ(list[0].files[0].relative_path, L"Editor//Menu.cs");
    EXPECT_EQ(list[0].files[0].resource_id, 1000);
    EXPECT_EQ(list[0].files[0].translated_sha256, sha256_hex(translated));
    EXPECT_EQ(list[0].files[0].accepted_sha256, (std::vector<std::string>{"-", other_digest}));
    EXPECT_EQ(list[1].name, "second.package");
    EXPECT_EQ(list[1].cache_fingerprint, "short");
    ASSERT_EQ(list[1].files.size(), 2u);
    EXPECT_EQ(list[1].files[0].relative_path, L"Editor\\Window.cs");
    EXPECT_EQ(list[1].files[0].resource_id, 1001);
    EXPECT_EQ(list[1].files[0].accepted_sha256, std::vector<std::string>{other_digest});
    EXPECT_EQ(list[1].files[1].relative_path, L"a.txt");
    EXPECT_EQ(list[1].files[1].resource_id, 1002);
    EXPECT_EQ(list[1].files[1].accepted_sha256, std::vector<std::string>{"-"});
}
