// Entry point: the DLL search, COM for the folder picker, the command line, one run, the exit code.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "foundation/handles.h"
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
    // Every DLL loaded from here on (the delay-loaded bcrypt, version and mpr, and whatever the
    // shell loads) comes from System32, never from the folder the executable was started from.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Without the guard (not offered, or refused) the run goes on as safely: see hardening.h.
    kelvane::enforce_redirection_trust();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int exit_code = kelvane::run_program(command_line_arguments());
    CoUninitialize();
    return exit_code;
}
