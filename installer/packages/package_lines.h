// The line of a package in the inspection report and in an installation's result: the package's
// name and the list's version, " — ", and how the package stands in the project.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "packages/package_list.h"

namespace kelvane {

// "<name> <version> — <state>"
std::wstring package_line(const PackageRecord& record, const std::wstring& state);

// How a package stands that lies neither in Packages nor in a cache folder the lock file confirms:
// what the lock file holds for it and the way on. cache_folder_found tells whether its folder of
// Library/PackageCache exists. A damaged entry fails as lock_entry_matches fails.
std::wstring lock_state(const nlohmann::json& dependencies, const PackageRecord& record, bool cache_folder_found);

}  // namespace kelvane
