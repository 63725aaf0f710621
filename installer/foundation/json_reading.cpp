#include "foundation/json_reading.h"

#include <algorithm>

#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

struct TooDeep {};

// The parser's depth of a starting array or object is the number of values around it.
bool refuse_deep_values(int depth, nlohmann::json::parse_event_t event, nlohmann::json&)
{
    const bool starts = event == nlohmann::json::parse_event_t::object_start ||
                        event == nlohmann::json::parse_event_t::array_start;
    if (starts && depth >= max_json_depth) throw TooDeep{};
    return true;
}

// Where the parser stopped: `byte` counts the bytes it read, the one it stopped at included (one
// past the end at the end of the input). Lines end with "\n"; a column counts characters, not the
// continuation bytes of UTF-8.
std::wstring position_text(const Bytes& content, std::size_t byte)
{
    const std::size_t stop = std::min(byte > 0 ? byte - 1 : 0, content.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t at = 0; at < stop; ++at) {
        if (content[at] == '\n') {
            ++line;
            column = 1;
        } else if ((content[at] & 0xC0) != 0x80) {
            ++column;
        }
    }
    return messages::json_line + std::to_wstring(line) + messages::json_column + std::to_wstring(column) + L".";
}

}  // namespace

nlohmann::json parse_json_with_depth_limit(const Bytes& content, const std::wstring& file, const std::wstring& too_deep)
{
    try {
        return nlohmann::json::parse(content.begin(), content.end(), refuse_deep_values,
                                     /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const TooDeep&) {
        throw_operation_error(too_deep);
    } catch (const nlohmann::json::parse_error& failure) {
        throw_operation_error(messages::json_syntax_error + file + position_text(content, failure.byte));
    } catch (const nlohmann::json::exception&) {
        throw_operation_error(messages::json_damaged + file);
    }
}

}  // namespace kelvane
