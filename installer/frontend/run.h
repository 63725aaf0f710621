// One run of the program: parsing, dialogue or dispatch, boxes, report and exit code.
#pragma once
#include <string>
#include <vector>

#include "frontend/command_line.h"

namespace kelvane {

// The result text of a successful operation of the chosen mode; throws on failure.
std::wstring dispatch_operation(const RunOptions& options);

// The whole run for the arguments after the program name; returns the exit code.
int run_program(const std::vector<std::wstring>& arguments);

// "exit_code=<code>\n<UTF-8 result>\n"
std::string report_text(int exit_code, const std::wstring& result_text);

}  // namespace kelvane
