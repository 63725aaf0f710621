// The package inspection report of a project.
#pragma once
#include <string>

namespace kelvane {

std::wstring run_inspect_packages(const std::wstring& project_path);

}  // namespace kelvane
