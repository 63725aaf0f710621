#include "frontend/run.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <exception>

#include "backup/backup_search.h"
#include "files/replace.h"
#include "files/security.h"
#include "foundation/messages.h"
#include "foundation/run_log.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "frontend/console.h"
#include "frontend/dialogue.h"
#include "frontend/elevation.h"
#include "frontend/results.h"
#include "frontend/shell.h"
#include "frontend/version_text.h"
#include "frontend/windows_shell.h"
#include "install/apps_entry.h"
#include "install/install.h"
#include "install/interrupted.h"
#include "install/operation_log.h"
#include "install/restore.h"
#include "install/status.h"
#include "install/uninstall.h"
#include "packages/inspection.h"
#include "unity/discovery.h"

namespace kelvane {

std::string report_text(int exit_code, const std::wstring& result_text)
{
    return "exit_code=" + std::to_string(exit_code) + "\n" + wide_to_utf8(escape_controls_within_lines(result_text)) + "\n";
}

namespace {

// Set once, before a silent run can crash.
std::wstring crash_report_path;
std::wstring crash_result_text;
std::atomic_flag crash_handled = ATOMIC_FLAG_INIT;
// How long the report of a crash may take: what crashed may hold a lock that its write needs.
constexpr DWORD crash_report_wait_ms = 10000;

DWORD WINAPI write_crash_report(void*)
{
    try {
        Folders folders;
        replace_file_verified(folders, crash_report_path, report_text(1, crash_result_text));
    } catch (...) {
        // The exit code tells the failure without the report.
    }
    return 0;
}

// The first crash writes the report (on a thread of its own, waited for a bounded time) and ends
// the process; a crash of another thread meanwhile waits for that end.
[[noreturn]] void end_crashed_run(const std::wstring& result_text)
{
    if (crash_handled.test_and_set()) {
        for (;;) Sleep(INFINITE);
    }
    if (!crash_report_path.empty()) {
        crash_result_text = result_text;
        if (const HANDLE writer = CreateThread(nullptr, 0, write_crash_report, nullptr, 0, nullptr)) {
            WaitForSingleObject(writer, crash_report_wait_ms);
            CloseHandle(writer);
        }
    }
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;) Sleep(INFINITE);
}

std::wstring crash_text(unsigned long code)
{
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", code);
    return messages::program_crashed + std::wstring(hex) + L".";
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception)
{
    end_crashed_run(crash_text(exception->ExceptionRecord->ExceptionCode));
}

// std::terminate: the code of a C++ exception that nothing caught.
void on_terminate() { end_crashed_run(crash_text(0xE06D7363)); }

// The usage in a result dialog as wide as its longest line; a box when the dialog cannot be shown.
void show_usage()
{
    TaskDialogRequest request;
    request.information = true;
    request.content = usage_text();
    request.default_button = IDOK;
    request.fit_lines = true;
    if (show_task_dialog(request).result < 0) show_information(usage_text());
}

// A failure that the user has seen and answered with "Выход": the run ends with it, without its box.
struct AnsweredFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True for a failure because another program held a file past the wait. It comes from before the
// changes: a failure of the changes themselves comes back rolled back, without a Windows error.
bool held_before_any_change(const OperationError& failure)
{
    return failure.windows_error == ERROR_SHARING_VIOLATION || failure.windows_error == ERROR_LOCK_VIOLATION;
}

// What Windows shows made to match the finished installations of the Unity folder at the end of an
// operation that may have changed them, and the result's lines that say what was done.
std::wstring settle_windows_side(const std::wstring& unity_folder, const OperationContext& context,
                                 bool entry_named_already = false)
{
    return apps_outcome_text(
        settle_apps_entry(unity_folder, AppsRegistration{running_program_file(), is_elevated_admin()}, context),
        entry_named_already);
}

// An installation or a restore, under the progress window unless quiet; after a held file the
// user may close the program that holds it and try again.
void run_operation(const RunOptions& options, const OperationContext& context, ProgressOperation operation,
                   const ProgressWork& work)
{
    if (options.quiet) {
        work(context);
        return;
    }
    for (;;) {
        try {
            run_with_progress(operation, context, work);
            return;
        } catch (const OperationError& failure) {
            if (!held_before_any_change(failure)) throw;
            if (!retry_after_held_file(error_text(failure))) throw AnsweredFailure(failure.what());
        }
    }
}

}  // namespace

std::wstring dispatch_operation(const RunOptions& options, const OperationContext& context)
{
    if (options.mode != RunMode::discover && options.mode != RunMode::help && options.mode != RunMode::version &&
        options.editor_path.empty())
        throw_operation_error(messages::path_missing);
    switch (options.mode) {
    case RunMode::discover: {
        std::wstring result;
        for (const auto& folder : run_discover(options.allow_other_version, context)) result += folder + L"\n";
        if (!options.quiet) show_information(result.empty() ? messages::no_unity_found : result);
        return result;
    }
    case RunMode::install: {
        const InstallRequest request{options.editor_path, options.project_path, options.allow_other_version,
                                     options.install_packages};
        InstallResult installed;
        run_operation(options, context, ProgressOperation::install,
                      [&](const OperationContext& operation) { installed = run_install(request, operation); });
        installed.notes += settle_windows_side(parent_path(installed.editor_folder), context);
        if (installed.already_installed) {
            // the package plan's lines follow, each on a line of its own
            std::wstring result = messages::already_installed;
            result += installed.notes;
            if (!options.quiet) show_information(result);
            return result;
        }
        if (!options.quiet) show_install_result(installed.backup_folder, installed.notes);
        return install_result_text(installed.backup_folder, installed.notes);
    }
    case RunMode::inspect_packages: {
        std::wstring result = run_inspect_packages(options.editor_path, context);
        if (!options.quiet) show_information(result);
        return result;
    }
    case RunMode::restore: {
        std::vector<FinishedInterruption> finished;
        std::wstring backup_folder;
        UndoneBackup restored;
        run_operation(options, context, ProgressOperation::restore, [&](const OperationContext& operation) {
            finished = finish_interrupted_installations(options.editor_path, operation);
            try {
                backup_folder = backup_folder_to_restore(options.editor_path, operation);
            } catch (const OperationError&) {
                // the interrupted installations were all there was to undo, and they are undone
                if (finished.empty()) throw;
                return;
            }
            restored = run_restore(backup_folder, operation);
        });
        // an interrupted installation was never a finished one, and a project's own record is not the
        // Unity folder's: undoing either alone changes nothing of the entry
        const std::wstring windows_side = backup_folder.empty() || restored.project_record
                                              ? std::wstring()
                                              : settle_windows_side(parent_path(restored.editor_folder), context);
        std::wstring notes = finished_interruption_lines(finished);
        for (const std::wstring& line : project_part_lines(restored.project_folders_removed, restored.prepared_copies_left))
            notes += L"\n" + line;
        notes += windows_side;
        std::wstring result = messages::restore_succeeded;
        result += notes;
        if (!options.quiet) {
            if (backup_folder.empty())
                show_information(result);
            else
                show_restore_result(backup_folder, notes, context);
        }
        return result;
    }
    case RunMode::uninstall: {
        UninstallResult uninstalled;
        run_operation(options, context, ProgressOperation::restore, [&](const OperationContext& operation) {
            uninstalled = run_uninstall(options.editor_path, operation);
        });
        std::wstring result = uninstall_result_text(uninstalled) +
                              settle_windows_side(uninstalled.unity_folder(), context,
                                                  !uninstalled.gone_unity_folder.empty());
        if (!uninstalled.nothing_installed_left()) throw_operation_error(result);
        if (!options.quiet) show_information(result);
        return result;
    }
    case RunMode::status: {
        std::wstring result = run_status(options.editor_path, context);
        write_to_parent_console(result);
        if (!options.quiet) show_information(result);
        return result;
    }
    case RunMode::help:
        write_to_parent_console(usage_text());
        if (!options.quiet) show_usage();
        return usage_text();
    case RunMode::version: {
        std::wstring result = version_text();
        write_to_parent_console(result);
        if (!options.quiet) show_information(result);
        return result;
    }
    case RunMode::interactive: break;
    }
    throw_operation_error(messages::quiet_without_operation);
}

void end_silently_on_crash(const std::wstring& report_path)
{
    crash_report_path = report_path;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(on_unhandled_exception);
    std::set_terminate(on_terminate);
}

namespace {

// A run stopped because another installation or restore of the folder is running ends with the
// code that deployment tools retry (ERROR_INSTALL_ALREADY_RUNNING); every other failure with 1.
int failure_exit_code(const std::exception& failure)
{
    return windows_error_of(failure) == ERROR_INSTALL_ALREADY_RUNNING ? ERROR_INSTALL_ALREADY_RUNNING : 1;
}

// The program and its arguments as the log names them.
std::wstring logged_command_line(const std::vector<std::wstring>& arguments)
{
    std::wstring text = quote_argument(running_program_file());
    for (const std::wstring& argument : arguments) text += L" " + quote_argument(argument);
    return text;
}

// The run's result and exit code, added to its log, which then goes where it belongs. A log that
// cannot be written changes nothing of the run's outcome.
void finish_log(RunLog& log, const RunOptions& options, int exit_code, const std::wstring& result_text,
                const OperationContext& context)
{
    // each line of the result a line of the log
    std::size_t start = 0;
    while (start <= result_text.size()) {
        const std::size_t end = std::min(result_text.find(L'\n', start), result_text.size());
        if (end > start) log.add(messages::log_result + result_text.substr(start, end - start));
        start = end + 1;
    }
    log.add(messages::log_exit_code + std::to_wstring(exit_code));
    try {
        write_run_log(log, options.log_path, context);
    } catch (...) {
        // the outcome stands as it is
    }
}

}  // namespace

int run_program(const std::vector<std::wstring>& arguments)
{
    // the copy that removes the kept program of a run that has ended, which logs and reports nothing
    if (arguments.size() == 2 && arguments[0] == remove_kept_program_option) {
        remove_kept_programs_after(arguments[1]);
        return 0;
    }
    RunOptions options;
    int exit_code = 0;
    std::wstring result_text;
    RunLog log;
    OperationContext context;
    context.log = &log;
    log.add(messages::log_program + std::wstring(program_version));
    log.add(messages::log_command_line + logged_command_line(arguments));
    log.add(messages::log_account + running_account(context) + (runs_elevated(context) ? messages::log_elevated : messages::log_not_elevated));
    try {
        parse_run_options(arguments, options);
        if (options.mode == RunMode::interactive) {
            const DialogueResult dialogue = run_dialogue(options);
            if (dialogue.outcome == DialogueOutcome::end) return dialogue.exit_code;
            if (dialogue.outcome == DialogueOutcome::relaunch) return relaunch_elevated(options);
        }
        result_text = dispatch_operation(options, context);
    } catch (const AnsweredFailure& failure) {
        exit_code = 1;
        result_text = error_text(failure);
    } catch (const std::exception& failure) {
        exit_code = failure_exit_code(failure);
        result_text = error_text(failure);
        if (!options.quiet) show_error(result_text);
    } catch (...) {
        exit_code = 1;
        result_text = messages::windows_error;
        if (!options.quiet) show_error(result_text);
    }
    if (!options.report_path.empty()) {
        try {
            Folders folders(context);
            replace_file_verified(folders, options.report_path, report_text(exit_code, result_text));
        } catch (...) {
            exit_code = 1;
        }
    }
    finish_log(log, options, exit_code, result_text, context);
    return exit_code;
}

}  // namespace kelvane
