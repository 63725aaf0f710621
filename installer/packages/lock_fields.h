// What the program keeps of a lock file's "dependencies": the package names, and of each entry
// only "source" and "version", the fields that lock_entry_matches reads.
#pragma once
#include <nlohmann/json.hpp>

namespace kelvane {

// A copy of the dependencies object with only the used fields. A "source" or "version" that is
// not a string, and an entry that is not an object, become the empty value of their type: they
// fail or compare exactly as the original values would.
nlohmann::json used_lock_fields(const nlohmann::json& dependencies);

}  // namespace kelvane
