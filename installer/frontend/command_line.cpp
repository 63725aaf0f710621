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
    static const std::wstring text =
        L"Кельвейн — русский перевод интерфейса Unity Editor 6000.4.4f1.\n"
        L"Без параметров программа ведёт диалог в окнах.\n\n"
        L"Kelvane.exe --install --path <папка Unity или Editor> [--project <проект>] [--packages] "
        L"[--allow-other-version]\n"
        L"    установить перевод; резервная копия — в KelvaneBackups рядом с Editor\n"
        L"Kelvane.exe --restore --path <папка резервной копии>\n"
        L"    вернуть файлы, какими они были до установки\n"
        L"Kelvane.exe --restore --path <папка Unity или Editor>\n"
        L"    вернуть файлы последней завершённой установки в эту Unity\n"
        L"Kelvane.exe --uninstall --path <папка Unity или Editor>\n"
        L"    удалить перевод полностью: отменить все завершённые установки в эту Unity, начиная с последней\n"
        L"Kelvane.exe --discover [--allow-other-version]\n"
        L"    перечислить подходящие установки Unity\n"
        L"Kelvane.exe --inspect-packages --path <проект>\n"
        L"    показать состояние пакетов проекта\n"
        L"Kelvane.exe --status --path <папка Unity или Editor>\n"
        L"    показать резервные копии этой Unity, новые первыми, и чей каталог перевода установлен\n"
        L"Kelvane.exe --version\n"
        L"    показать версию программы, версию Unity и SHA-256 встроенного каталога\n"
        L"Kelvane.exe --help (или /?)\n"
        L"    эта справка\n\n"
        L"--project — также установить расширение меню в Unity-проект;\n"
        L"--packages — также перевести пакеты проекта;\n"
        L"--allow-other-version — согласие на установку в другую версию Unity;\n"
        L"--quiet — не показывать окна;\n"
        L"--report <файл> — записать код выхода и результат в файл (UTF-8);\n"
        L"--log <файл> — дописать журнал запуска в файл (UTF-8); журнал установки, восстановления и удаления\n"
        L"    пишется и в log.txt её резервной копии.\n\n"
        L"Коды выхода: 0 — успех, 1 — ошибка, 2 — отменено пользователем,\n"
        L"1618 — для этой папки уже выполняется другая установка или восстановление.";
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
