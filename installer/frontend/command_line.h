// The command line: run modes, options, and the quoting used by the elevated relaunch.
#pragma once
#include <string>
#include <vector>

namespace kelvane {

enum class RunMode { interactive, install, restore, discover, inspect_packages };

// The option text of a mode ("--install", ...); empty for interactive.
const wchar_t* mode_option_text(RunMode mode);

struct RunOptions {
    RunMode mode = RunMode::interactive;
    bool quiet = false;
    bool install_packages = false;
    bool allow_other_version = false;
    std::wstring editor_path;   // "--path"
    std::wstring project_path;  // "--project"
    std::wstring report_path;   // "--report"
};

// Parses the arguments after the program name into options, left to right. Stops at the first
// failure ("Неизвестный или неполный параметр." or a path refusal); what was parsed before
// the faulty argument stays in options.
void parse_command_line(const std::vector<std::wstring>& arguments, RunOptions& options);

// One argument that CommandLineToArgvW gives back unchanged.
std::wstring quote_argument(const std::wstring& text);

// Parameters for the elevated copy: mode, --path, optional --project and the two flags.
std::wstring relaunch_parameters(const RunOptions& options);

}  // namespace kelvane
