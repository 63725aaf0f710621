// The command line: run modes, options, and the quoting used by the elevated relaunch.
#pragma once
#include <string>
#include <vector>

#include "foundation/paths.h"  // quote_argument

namespace kelvane {

enum class RunMode { interactive, install, restore, uninstall, discover, inspect_packages, status, help, version };

// The option text of a mode ("--install", ..., "--help", "--version"); empty for interactive.
const wchar_t* mode_option_text(RunMode mode);

struct RunOptions {
    RunMode mode = RunMode::interactive;
    bool quiet = false;
    bool install_packages = false;
    bool allow_other_version = false;
    std::wstring editor_path;   // "--path"
    std::wstring project_path;  // "--project"
    std::wstring report_path;   // "--report"
    std::wstring log_path;      // "--log"
};

// Whether an argument is an option: it begins with "--", or it is "/?". An option is never the
// value of "--path", "--project", "--report" or "--log" (a path that begins with "--" is written ".\\--...").
bool is_option(const std::wstring& argument);
// "Неизвестный или неполный параметр: " + the argument + ".".
[[noreturn]] void throw_unknown_option(const std::wstring& argument);

// Parses the arguments after the program name into options, left to right. Stops at the first
// failure (an unknown option, a value option without its value, or a path refusal); what was parsed
// before the faulty argument stays in options. "--help" and "/?" choose the mode help, "--version"
// the mode version.
void parse_command_line(const std::vector<std::wstring>& arguments, RunOptions& options);

// What holds wherever it stands on the command line, also when parsing fails elsewhere: "--quiet",
// "--help" or "/?", "--version", and the last "--report" and "--log" whose values are usable paths.
// The values of "--path", "--project", "--report" and "--log" are never read as options, and options
// never as values.
struct StandingOptions {
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::wstring report_path;
    std::wstring log_path;
};
StandingOptions standing_options(const std::vector<std::wstring>& arguments);

// The options of a run: help when asked for anywhere, else the version when asked for anywhere
// (either with the standing "--quiet" and "--report"), otherwise parse_command_line; when that fails, the standing "--quiet" and
// "--report" are put in force before the failure goes on, so that a silent run stays silent and
// reports its failure. "--quiet" without an operation fails: a silent run never waits for an answer.
void parse_run_options(const std::vector<std::wstring>& arguments, RunOptions& options);

// The short usage text of "--help": the commands, the options and the exit codes.
const std::wstring& usage_text();

// Parameters for the elevated copy: mode, --path, optional --project and the two flags.
std::wstring relaunch_parameters(const RunOptions& options);

}  // namespace kelvane
