// Entry point: COM for the folder picker, the command line, one run, the exit code.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "foundation/handles.h"
#include "frontend/run.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int count = 0;
    kelvane::LocalMemory<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::wstring> arguments;
    if (argv.get() != nullptr)
        for (int i = 1; i < count; ++i) arguments.emplace_back(argv.get()[i]);
    const int exit_code = kelvane::run_program(arguments);
    CoUninitialize();
    return exit_code;
}
