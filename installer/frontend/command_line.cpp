#include "frontend/command_line.h"

#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

const wchar_t* mode_option_text(RunMode mode)
{
    switch (mode) {
    case RunMode::install: return L"--install";
    case RunMode::restore: return L"--restore";
    case RunMode::discover: return L"--discover";
    case RunMode::inspect_packages: return L"--inspect-packages";
    case RunMode::interactive: break;
    }
    return L"";
}

void parse_command_line(const std::vector<std::wstring>& arguments, RunOptions& options)
{
    static const RunMode modes[] = {RunMode::install, RunMode::restore, RunMode::discover,
                                    RunMode::inspect_packages};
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
        if (argument == L"--quiet") {
            options.quiet = true;
        } else if (argument == L"--packages") {
            options.install_packages = true;
        } else if (argument == L"--allow-other-version") {
            options.allow_other_version = true;
        } else if (argument == L"--path" || argument == L"--project" || argument == L"--report") {
            if (i + 1 >= arguments.size()) throw_operation_error(L"Неизвестный или неполный параметр.");
            std::wstring value = canonical_absolute_path(arguments[++i]);
            if (argument == L"--path")
                options.editor_path = std::move(value);
            else if (argument == L"--project")
                options.project_path = std::move(value);
            else
                options.report_path = std::move(value);
        } else {
            throw_operation_error(L"Неизвестный или неполный параметр.");
        }
    }
}

std::wstring quote_argument(const std::wstring& text)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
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
