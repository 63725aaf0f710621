// JSON parsed with a nesting limit: as deep as max_json_depth is read, deeper is refused at once.
#include <gtest/gtest.h>

#include "foundation/json_reading.h"
#include "foundation/messages.h"
#include "foundation/text.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

const std::wstring too_deep = L"Слишком глубокая вложенность.";

// `levels` arrays or objects, each holding the next, around 1.
std::string nested(int levels, bool objects)
{
    std::string text;
    for (int i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += "1";
    for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
}

std::wstring parse_failure(const std::string& text)
{
    return tests::failure_text([&] { parse_json_with_depth_limit(tests::to_bytes(text), L"C:\\p\\x.json", too_deep); });
}

}  // namespace

TEST(JsonDepthLimit, AsDeepAsTheLimitIsReadDeeperIsRefused)
{
    for (const bool objects : {false, true}) {
        const nlohmann::json value = parse_json_with_depth_limit(tests::to_bytes(nested(max_json_depth, objects)), L"C:\\p\\x.json", too_deep);
        const nlohmann::json* inner = &value;
        for (int i = 0; i < max_json_depth; ++i) inner = objects ? &inner->at("a") : &inner->at(0);
        EXPECT_EQ(*inner, 1);
        EXPECT_EQ(parse_failure(nested(max_json_depth + 1, objects)), too_deep);
    }
}

// A file nested 100,000 levels deep, the end of it broken: the parser stops where the limit is
// passed and never reaches the syntax error.
TEST(JsonDepthLimit, HundredThousandLevelsAreRefusedBeforeTheEnd)
{
    EXPECT_EQ(parse_failure("{\"dependencies\": " + std::string(100000, '[') + "x"), too_deep);
}

// Syntax errors in Russian with the file, the line and the column (in characters) where the parser
// stopped; the library's own text never.
TEST(JsonReading, SyntaxErrorsNameTheFileLineAndColumn)
{
    const std::wstring file = L"C:\\p\\x.json";
    const auto at = [&](int line, int column) {
        return messages::json_syntax_error + file + messages::json_line + std::to_wstring(line) + messages::json_column +
               std::to_wstring(column) + L".";
    };
    const struct {
        std::string text;
        std::wstring failure;
    } cases[] = {
        {"[1,]", at(1, 4)},
        {nested(3, false) + " //", at(1, 9)},
        {"{\"dependencies\": {}", at(1, 20)},
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", at(3, 7)},
        {"{\"\xd0\xbf\xd0\xb0\xd0\xba\xd0\xb5\xd1\x82\": x}", at(1, 11)},  // Cyrillic counts one a letter
        {"\"\xff\"", at(1, 2)},                                                   // not UTF-8
        {"[1] [2]", at(1, 5)},
    };
    for (const auto& c : cases) {
        const std::wstring failure = parse_failure(c.text);
        EXPECT_EQ(failure, c.failure) << c.text;
        EXPECT_EQ(failure.find(L"json.exception"), std::wstring::npos) << c.text;
    }
}

// A file Notepad saved as "Unicode" (UTF-16, with or without its byte order mark) and a file with
// nothing in it are named as such, not as a syntax error at its first character.
TEST(JsonReading, Utf16AndEmptyFilesAreNamedAsSuch)
{
    const std::wstring file = L"C:\\p\\x.json";
    const std::wstring utf16 = messages::json_utf16 + file;
    const std::wstring empty = messages::json_empty + file;
    const struct {
        std::string text;
        std::wstring failure;
    } cases[] = {
        {std::string("\xff\xfe{\0}\0", 6), utf16},        // UTF-16 LE with its mark
        {std::string("{\0\"\0a\0\"\0:\0", 10), utf16},     // without it
        {std::string("\xfe\xff\0{\0}", 6), utf16},         // big-endian
        {std::string("\0[\0]", 4), utf16},
        {std::string("\xff\xfe", 2), utf16},
        {"", empty},
        {" \r\n\t", empty},
        {"\xef\xbb\xbf", empty},  // a UTF-8 mark alone
        {"\xef\xbb\xbf\r\n", empty},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_failure(c.text), c.failure) << tests::to_string(tests::to_bytes(c.text)).size();
    EXPECT_EQ(parse_json_with_depth_limit(tests::to_bytes("\xef\xbb\xbf[1]"), file, too_deep), nlohmann::json::parse("[1]"));
}
