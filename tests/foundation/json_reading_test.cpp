// JSON parsed with a nesting limit: as deep as max_json_depth is read, deeper is refused at once.
#include <gtest/gtest.h>

#include "foundation/json_reading.h"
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
    return tests::failure_text([&] { parse_json_with_depth_limit(tests::to_bytes(text), too_deep); });
}

}  // namespace

TEST(JsonDepthLimit, AsDeepAsTheLimitIsReadDeeperIsRefused)
{
    for (const bool objects : {false, true}) {
        const nlohmann::json value = parse_json_with_depth_limit(tests::to_bytes(nested(max_json_depth, objects)), too_deep);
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

TEST(JsonDepthLimit, SyntaxErrorsKeepTheLibrarysText)
{
    EXPECT_EQ(parse_failure("[1,]"), L"[json.exception.parse_error.101] parse error at line 1, column 4: syntax error "
                                     L"while parsing value - unexpected ']'; expected '[', '{', or a literal");
    EXPECT_EQ(parse_failure(nested(3, false) + " //"),
              L"[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing value - "
              L"invalid literal; last read: '1]]] /'; expected end of input");
}
