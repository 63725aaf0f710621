#include "foundation/json_reading.h"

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

}  // namespace

nlohmann::json parse_json_with_depth_limit(const Bytes& content, const std::wstring& too_deep)
{
    try {
        return nlohmann::json::parse(content.begin(), content.end(), refuse_deep_values,
                                     /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const TooDeep&) {
        throw_operation_error(too_deep);
    }
}

}  // namespace kelvane
