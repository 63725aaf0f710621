#include "frontend/command_line.h"

#include "files/entries.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

const wchar_t* mode_option_text(RunMode mode)
{
    switch (mode) {
    case RunMode::install: return L"--install";
    case RunMode::restore: return L"--restore";
    case RunMode::uninstall: return L"--uninstall";
    case RunMode::discover: return L"--discover";
    case RunMode::inspect_packages: return L"--inspect-packages";
    case RunMode::status: return L"--status";
    case RunMode::help: return L"--help";
    case RunMode::version: return L"--version";
    case RunMode::interactive: break;
    }
    return L"";
}

bool is_option(const std::wstring& argument) { return argument.starts_with(L"--") || argument == L"/?"; }

void throw_unknown_option(const std::wstring& argument)
{
    throw_operation_error(messages::unknown_option + argument + L".");
}

namespace {

bool takes_value(const std::wstring& argument)
{
    return argument == L"--path" || argument == L"--project" || argument == L"--report" || argument == L"--log";
}

// Whether the value option at `i` has its value after it: an argument that is not an option.
bool has_value(const std::vector<std::wstring>& arguments, size_t i)
{
    return i + 1 < arguments.size() && !is_option(arguments[i + 1]);
}

}  // namespace

void parse_command_line(const std::vector<std::wstring>& arguments, RunOptions& options)
{
    static const RunMode modes[] = {RunMode::install, RunMode::restore, RunMode::uninstall, RunMode::discover,
                                    RunMode::inspect_packages, RunMode::status, RunMode::help, RunMode::version};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        bool is_mode = false;
        for (RunMode mode : modes) {
            if (argument == mode_option_text(mode)) {
                options.mode = mode;
                is_mode = true;
            }
        }
        if (is_mode) continue;
        if (argument == L"/?") {
            options.mode = RunMode::help;
        } else if (argument == L"--quiet") {
            options.quiet = true;
        } else if (argument == L"--packages") {
            options.install_packages = true;
        } else if (argument == L"--allow-other-version") {
            options.allow_other_version = true;
        } else if (takes_value(argument)) {
            if (!has_value(arguments, i)) throw_unknown_option(argument);
            std::wstring value = canonical_absolute_path(arguments[++i]);
            if (argument == L"--path")
                options.editor_path = std::move(value);
            else if (argument == L"--project")
                options.project_path = std::move(value);
            else if (argument == L"--report")
                options.report_path = std::move(value);
            else
                options.log_path = std::move(value);
        } else {
            throw_unknown_option(argument);
        }
    }
}

StandingOptions standing_options(const std::vector<std::wstring>& arguments)
{
    StandingOptions standing;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument == L"--quiet") {
            standing.quiet = true;
        } else if (argument == L"--help" || argument == L"/?") {
            standing.help = true;
        } else if (argument == L"--version") {
            standing.version = true;
        } else if ((argument == L"--path" || argument == L"--project") && has_value(arguments, i)) {
            ++i;
        } else if ((argument == L"--report" || argument == L"--log") && has_value(arguments, i)) {
            try {
                (argument == L"--report" ? standing.report_path : standing.log_path) = canonical_absolute_path(arguments[++i]);
            } catch (const std::exception&) {
                // Not a usable path: this option does not stand.
            }
        }
    }
    return standing;
}

void parse_run_options(const std::vector<std::wstring>& arguments, RunOptions& options)
{
    const StandingOptions standing = standing_options(arguments);
    if (standing.help || standing.version) {
        options.mode = standing.help ? RunMode::help : RunMode::version;
        options.quiet = standing.quiet;
        options.report_path = standing.report_path;
        options.log_path = standing.log_path;
        return;
    }
    try {
        parse_command_line(arguments, options);
    } catch (...) {
        options.quiet = standing.quiet;
        options.report_path = standing.report_path;
        options.log_path = standing.log_path;
        throw;
    }
    // A silent run never waits for an answer: without an operation it has nothing to do.
    if (options.quiet && options.mode == RunMode::interactive) throw_operation_error(messages::quiet_without_operation);
}

const std::wstring& usage_text()
{
    static const std::wstring text = messages::usage;
    return text;
}

std::wstring relaunch_parameters(const RunOptions& options)
{
    std::wstring parameters = mode_option_text(options.mode);
    parameters += L" --path " + quote_argument(options.editor_path);
    if (!options.project_path.empty()) parameters += L" --project " + quote_argument(options.project_path);
    if (options.allow_other_version) parameters += L" --allow-other-version";
    if (options.install_packages) parameters += L" --packages";
    return parameters;
}

}  // namespace kelvane
