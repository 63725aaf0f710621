// Entry point: the DLL search, COM for the folder picker, the command line, one run, the exit code.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/thread_stack.h"
#include "frontend/hardening.h"
#include "frontend/run.h"

namespace {

std::vector<std::wstring> command_line_arguments()
{
    int count = 0;
    const kelvane::LocalMemory<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::wstring> arguments;
    if (argv.get() != nullptr)
        for (int i = 1; i < count; ++i) arguments.emplace_back(argv.get()[i]);
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    kelvane::give_back_stack_below_caller();
    // Every DLL loaded from here on (the delay-loaded mpr, and whatever the shell loads) comes
    // from System32, never from the folder the executable was started from.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Without the guard (not offered, or refused) the run goes on as safely: see hardening.h.
    kelvane::enforce_redirection_trust();
    const std::vector<std::wstring> arguments = command_line_arguments();
    // "--quiet" wherever it stands: from here on, a crash ends the run with its report, never on a box.
    const kelvane::StandingOptions standing = kelvane::standing_options(arguments);
    if (standing.quiet) kelvane::end_silently_on_crash(standing.report_path);
    // COM only for the windows (the folder picker, the shell opening a folder): under Wine its
    // apartment alone opens a window on the display, with its libraries and fonts.
    const bool com = !standing.quiet && SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const int exit_code = kelvane::run_program(arguments);
    if (com) CoUninitialize();
    return exit_code;
}
