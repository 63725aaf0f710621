// Discovery of the Unity installations the installer can serve.
#pragma once
#include <string>
#include <vector>

namespace kelvane {

// Editor folders found under Program Files, on fixed drives and through the uninstall registry,
// sorted by path comparison and without duplicates. Never fails.
std::vector<std::wstring> run_discover(bool allow_other_version);

}  // namespace kelvane
