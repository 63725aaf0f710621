// One run of the program: parsing, dialogue or dispatch, boxes, report and exit code.
#pragma once
#include <string>
#include <vector>

#include "files/operation_context.h"
#include "frontend/command_line.h"

namespace kelvane {

// The result text of a successful operation of the chosen mode, run in `context` (its log); throws
// on failure.
std::wstring dispatch_operation(const RunOptions& options, const OperationContext& context = quiet_context());

// The whole run for the arguments after the program name; returns the exit code.
int run_program(const std::vector<std::wstring>& arguments);

// "exit_code=<code>\n<UTF-8 result>\n"
std::string report_text(int exit_code, const std::wstring& result_text);

// For the rest of the process, a silent run: the system shows no box of its own (SetErrorMode), and
// a crash (an unhandled exception in any thread, or std::terminate) writes the report, when there
// is a report path, with exit code 1 and "Внутренняя ошибка программы; код исключения: <code>.",
// and ends the process with exit code 1 instead of waiting on a box.
void end_silently_on_crash(const std::wstring& report_path);

}  // namespace kelvane
