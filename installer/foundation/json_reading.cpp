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

// Nothing but white space, after a UTF-8 byte order mark if there is one.
bool is_blank(const Bytes& content)
{
    const std::size_t start = content.size() >= 3 && content[0] == 0xEF && content[1] == 0xBB && content[2] == 0xBF ? 3 : 0;
    return std::all_of(content.begin() + static_cast<std::ptrdiff_t>(start), content.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// A UTF-16 byte order mark, or a first character with a zero byte beside it: a JSON text starts with
// an ASCII character, which UTF-16 writes with a zero byte and UTF-8 never does.
bool is_utf16(const Bytes& content)
{
    if (content.size() < 2) return false;
    const unsigned char first = content[0];
    const unsigned char second = content[1];
    return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF) || ((first == 0) != (second == 0));
}

}  // namespace

nlohmann::json parse_json_with_depth_limit(const Bytes& content, const std::wstring& file, const std::wstring& too_deep)
{
    if (is_utf16(content)) throw_operation_error(messages::json_utf16 + file);
    if (is_blank(content)) throw_operation_error(messages::json_empty + file);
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
