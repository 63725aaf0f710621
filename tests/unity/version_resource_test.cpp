// The parser of version resources against the system's version functions: the same answer for every
// Unity stand-in and for valid resources that only the rules of the search tell apart, and few bytes
// read from a large file.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/text.h"
#include "support/test_support.h"
#include "unity/editor.h"
#include "unity/version_resource.h"
#include "version_bytes.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

VersionAnswer editor_answer(const std::wstring& exe)
{
    return version_answer([&] { return read_editor_version(exe); });
}

TEST(VersionResource, GivesWhatTheSystemGivesForEveryUnityStandIn)
{
    const std::filesystem::path folder = std::filesystem::path(fake_unity_exe(L"6000_4_4f1")).parent_path();
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.starts_with(L"fake_unity_") && name.ends_with(L".exe")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const wchar_t* known : {L"fake_unity_6000_4_4f1.exe", L"fake_unity_no_version.exe", L"fake_unity_two_translations.exe"})
        EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << wide_to_utf8(known);

    for (const std::wstring& name : names) {
        SCOPED_TRACE(wide_to_utf8(name));
        const std::wstring exe = (folder / name).wstring();
        RecordedReads reads;
        const Bytes bytes = file_bytes(exe);
        EXPECT_EQ(parse_version(bytes, reads), system_version_answer(exe));
        EXPECT_EQ(editor_answer(exe), system_version_answer(exe));
        EXPECT_EQ(reads.outside, 0u);
    }
}

// A valid change of a stand-in's version resource, and what both readers give for it.
struct ValidVariant {
    const char* name;
    const wchar_t* stand_in;
    std::function<void(Bytes&, const StandInLayout&)> change;
    VersionAnswer expected;
};

void rename_key(Bytes& file, const StandInLayout& layout, const std::wstring& key, const std::wstring& renamed)
{
    for (std::size_t index = 0; index < renamed.size(); ++index)
        put16(file, layout.blocks.at(key) + 6 + index * 2, static_cast<std::uint16_t>(renamed[index]));
}

std::function<void(Bytes&, const StandInLayout&)> renamed(const std::wstring& key, const std::wstring& to)
{
    return [=](Bytes& file, const StandInLayout& layout) { rename_key(file, layout, key, to); };
}

std::function<void(Bytes&, const StandInLayout&)> field(const std::wstring& key, std::size_t at, std::uint16_t value)
{
    return [=](Bytes& file, const StandInLayout& layout) { put16(file, layout.blocks.at(key) + at, value); };
}

const std::vector<std::wstring> keys_of_one_table = {L"VS_VERSION_INFO", L"StringFileInfo", L"040904b0", L"CompanyName",
                                                     L"ProductVersion",  L"VarFileInfo",    L"Translation"};
const std::vector<std::wstring> keys_of_two_tables = {L"VS_VERSION_INFO", L"StringFileInfo", L"040904b0",
                                                      L"041904b0",        L"VarFileInfo",    L"Translation"};

TEST(VersionResource, AnswersValidVariantsAsTheSystemDoes)
{
    const VersionAnswer version = version_text(L"6000.4.4f1");
    const VersionAnswer no_value = version_failure(messages::product_version_value_missing);
    const std::vector<ValidVariant> variants = {
        // Keys are compared ignoring case, the table's hexadecimal digits too.
        {"upper-case StringFileInfo", L"6000_4_4f1", renamed(L"StringFileInfo", L"STRINGFILEINFO"), version},
        {"lower-case VarFileInfo", L"6000_4_4f1", renamed(L"VarFileInfo", L"varfileinfo"), version},
        {"upper-case Translation", L"6000_4_4f1", renamed(L"Translation", L"TRANSLATION"), version},
        {"upper-case table key", L"6000_4_4f1", renamed(L"040904b0", L"040904B0"), version},
        {"lower-case ProductVersion", L"6000_4_4f1", renamed(L"ProductVersion", L"productversion"), version},
        // A key that only begins like the one searched for is another key.
        {"ProductVersio plus a letter", L"6000_4_4f1", renamed(L"ProductVersion", L"ProductVersioX"), no_value},
        // The root's own key is not looked at.
        {"root key renamed", L"6000_4_4f1", renamed(L"VS_VERSION_INFO", L"XS_VERSION_INFO"), version},
        // A zero-length block ends the search among its siblings.
        {"zero-length block before ProductVersion", L"6000_4_4f1", field(L"CompanyName", 0, 0), no_value},
        // The text is read up to its NUL, whatever the value length of the String says.
        {"ProductVersion value length 0", L"6000_4_4f1", field(L"ProductVersion", 2, 0), version},
        {"ProductVersion value length 3", L"6000_4_4f1", field(L"ProductVersion", 2, 3), version},
        {"ProductVersion value length 0xFFFF", L"6000_4_4f1", field(L"ProductVersion", 2, 0xFFFF), version},
        // A wType other than 0 and 1 counts the value in words, as 1 does.
        {"root wType 2 with the fixed info in words", L"6000_4_4f1",
         [](Bytes& file, const StandInLayout& layout) {
             put16(file, layout.blocks.at(L"VS_VERSION_INFO") + 2, 26);
             put16(file, layout.blocks.at(L"VS_VERSION_INFO") + 4, 2);
         },
         version},
        // The Translation value is binary in any case: its entries count by wValueLength.
        {"Translation marked as text", L"6000_4_4f1", field(L"Translation", 4, 1), version},
        // Only the first table of a key is searched, even when a later one of that key has the value:
        // the first table (without ProductVersion) now carries the key of the second.
        {"two tables of one key", L"two_translations", renamed(L"040904b0", L"041904b0"), no_value},
        // The second translation is tried when the first one's table has no ProductVersion.
        {"second translation", L"two_translations", [](Bytes&, const StandInLayout&) {},
         version_text(L"6000.4.4f1_second")},
    };
    TempFolder temp;
    for (const ValidVariant& variant : variants) {
        SCOPED_TRACE(variant.name);
        Bytes file = stand_in_bytes(variant.stand_in);
        const std::wstring stand_in = variant.stand_in;
        variant.change(file, stand_in_layout(file, stand_in == L"two_translations" ? keys_of_two_tables : keys_of_one_table));
        const std::wstring exe = temp / (utf8_to_wide(variant.name) + L".exe");
        write_file(exe, as_text(file));
        RecordedReads reads;
        EXPECT_EQ(parse_version(file, reads), variant.expected);
        EXPECT_EQ(system_version_answer(exe), variant.expected);
        EXPECT_EQ(editor_answer(exe), variant.expected);
    }
}

TEST(VersionResource, ReadsOnlyHeadersTreeAndResourceOfALargeFile)
{
    Bytes file = stand_in_bytes(L"6000_4_4f1");
    file.resize(20 * 1024 * 1024, 0x5A);
    RecordedReads reads;
    EXPECT_EQ(parse_version(file, reads), version_text(L"6000.4.4f1"));
    EXPECT_EQ(reads.outside, 0u);
    EXPECT_LT(reads.requested, 1024u * 1024u);
}

}  // namespace

namespace {

// Only the resource named VS_VERSION_INFO (1) is the version resource; of its languages, the first
// of those the lookup tries that it has, else its first one.
TEST(VersionResource, TakesTheResourceNamedOneInTheLanguageTriedFirst)
{
    const struct {
        const wchar_t* stand_in;
        std::vector<std::uint16_t> languages;
        VersionAnswer expected;
    } cases[] = {
        {L"named_2_only", {0x0000, 0x0409}, version_failure(messages::unity_exe_version_missing)},
        {L"named_2_and_1", {0x0000, 0x0409}, version_text(L"6000.4.4f1")},
        {L"german_and_english", {0x0000, 0x0409}, version_text(L"6000.4.4f1_english")},
        {L"german_and_english", {0x0000, 0x0407, 0x0409}, version_text(L"6000.4.4f1_german")},
        {L"german_and_english", {0x0419}, version_text(L"6000.4.4f1_german")},
        {L"german_and_english", {}, version_text(L"6000.4.4f1_german")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.stand_in) + " " + std::to_string(c.languages.size()));
        RecordedReads reads;
        EXPECT_EQ(parse_version(stand_in_bytes(c.stand_in), reads, c.languages), c.expected);
    }
    // The lookup's own order starts with the neutral language and ends with U.S. English.
    const std::vector<std::uint16_t> order = neutral_lookup_languages();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), 0x0000);
    EXPECT_EQ(order.back(), 0x0409);
}

}  // namespace
