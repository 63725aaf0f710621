// The package inspection report of a project.
#pragma once
#include <string>

#include "files/operation_context.h"

namespace kelvane {

std::wstring run_inspect_packages(const std::wstring& project_path,
                                 const OperationContext& context = quiet_context());

}  // namespace kelvane
