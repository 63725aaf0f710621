#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

// The bytes of a file of the demo payload folder.
std::string demo_payload_file(const wchar_t* name)
{
    return tests::read_file(tests::source_path(std::wstring(L"payload\\") + name));
}

}  // namespace

TEST(LoadPayload, InstallPayloadIsBuiltIn)
{
    for (std::uint16_t id : {package_list_resource, payload_file_list_resource, json_licence_resource})
        EXPECT_FALSE(load_payload(id).empty()) << id;
    const Bytes list = load_payload(package_list_resource);
    EXPECT_EQ(std::string(list.begin(), list.begin() + 18), "KELVANE-PACKAGES-1");
    // A fresh copy each time.
    Bytes first = load_payload(first_payload_file_resource);
    first[0] ^= 1;
    EXPECT_NE(first, load_payload(first_payload_file_resource));
}

TEST(LoadPayload, MissingResource)
{
    for (std::uint16_t id : {std::uint16_t{101}, std::uint16_t{203}}) {
        try {
            load_payload(id);
            FAIL() << id;
        } catch (const OperationError& failure) {
            EXPECT_EQ(utf8_to_wide(failure.what()), messages::payload_damaged);
        }
    }
}

// files.txt of the demo payload, line by line: each file where it goes, its bytes under the
// resource of its line; the catalogue and the instruction text found by their places.
TEST(PayloadFiles, ListedFilesWithTheirTargetsAndBytes)
{
    struct Listed {
        const wchar_t* name;
        PayloadBase base;
        const wchar_t* target;
    };
    const Listed expected[] = {
        {L"ru.po", PayloadBase::editor_folder, L"Data\\Localization\\ru.po"},
        {L"instructions.txt", PayloadBase::unity_folder, L"Инструкция-Кельвейн.txt"},
        {L"KelvaneMenuFix.cs", PayloadBase::project_folder, L"Assets\\Editor\\KelvaneMenuFix.cs"},
    };
    const std::vector<PayloadFile> files = read_payload_files();
    ASSERT_EQ(files.size(), std::size(expected));
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(wide_to_utf8(expected[i].name));
        EXPECT_EQ(files[i].resource, 200 + i);
        EXPECT_EQ(files[i].base, expected[i].base);
        EXPECT_EQ(files[i].relative_target, expected[i].target);
        EXPECT_EQ(std::string(payload_view(files[i].resource)), demo_payload_file(expected[i].name));
    }
    EXPECT_EQ(std::string(catalogue_payload()), demo_payload_file(L"ru.po"));
    EXPECT_EQ(payload_file_at(PayloadBase::unity_folder, instructions_target).resource, 201);
    // a place the list does not name, or names in another folder
    for (const auto& [base, target] : {std::pair{PayloadBase::unity_folder, catalogue_target},
                                       std::pair{PayloadBase::editor_folder, L"Data\\Localization\\uk.po"}})
        EXPECT_EQ(tests::failure_text([&] { payload_file_at(base, target); }), messages::payload_damaged);
}

// A list that the build would have refused, as a damaged executable might carry it.
TEST(PayloadFiles, MalformedListIsDamagedPayload)
{
    std::string too_many;
    for (int i = 0; i <= 800; ++i) too_many += "ru.po\tunity\tcopies\\" + std::to_string(i) + ".po\n";
    for (const std::string& text : {std::string("ru.po\teditor\n"), std::string("ru.po\teditor\tru.po\tx\n"),
                                    std::string("\teditor\tru.po\n"), std::string("ru.po\tEditor\tru.po\n"),
                                    std::string("ru.po\teditor\t\n"), std::string("ru.po\tunity\t..\\ru.po\n"),
                                    std::string("ru.po\tunity\t.\\ru.po\n"), std::string("ru.po\tunity\tData\\\\ru.po\n"),
                                    std::string("ru.po\tunity\t\\ru.po\n"), std::string("ru.po\tunity\tData/ru.po\n"),
                                    std::string("ru.po\tunity\t\xff.po\n"), std::string("ru.po\teditor\tru.po\n\n"),
                                    too_many}) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(tests::failure_text([&] { parse_payload_files(text); }), messages::payload_damaged);
    }
    // the last line without its line feed
    const std::vector<PayloadFile> files = parse_payload_files("a\tunity\tx.txt\nb\tproject\tAssets\\Кельвейн.cs");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].resource, 201);
    EXPECT_EQ(files[1].base, PayloadBase::project_folder);
    EXPECT_EQ(files[1].relative_target, L"Assets\\Кельвейн.cs");
}
