#include "packages/lock_fields.h"

namespace kelvane {

namespace {

nlohmann::json used_string(const nlohmann::json& value)
{
    return value.is_string() ? value : nlohmann::json(value.type());
}

}  // namespace

nlohmann::json used_lock_fields(const nlohmann::json& dependencies)
{
    nlohmann::json used = nlohmann::json::object();
    for (const auto& [name, entry] : dependencies.items()) {
        if (!entry.is_object()) {
            used[name] = nlohmann::json(entry.type());
            continue;
        }
        nlohmann::json& kept = used[name] = nlohmann::json::object();
        for (const char* field : {"source", "version"})
            if (entry.contains(field)) kept[field] = used_string(entry[field]);
    }
    return used;
}

}  // namespace kelvane
