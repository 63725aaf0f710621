// Test-only host, never shipped: Kelvane.exe as a user without administrator rights meets it.
// The administrator test answers no, so the dialogue starts this same program through the real
// elevated start ("runas", which Wine grants without a prompt). A copy started with a mode option
// first (the elevated one) first appends its command line (UTF-8, one line) to the file that
// KELVANE_TEST_ARGUMENTS_FILE names; with KELVANE_TEST_CHILD_EXIT_CODE it then ends with that
// code instead of running the operation.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "foundation/text.h"
#include "frontend/shell.h"

#define wWinMain kelvane_main
#include "frontend/main.cpp"
#undef wWinMain

namespace {

bool no_administrator() { return false; }

std::wstring variable(const wchar_t* name)
{
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR line, int show)
{
    kelvane::shell_calls().is_elevated_admin = no_administrator;
    const std::vector<std::wstring> arguments = command_line_arguments();
    if (!arguments.empty() && (arguments.front() == L"--install" || arguments.front() == L"--restore")) {
        const std::wstring record = variable(L"KELVANE_TEST_ARGUMENTS_FILE");
        if (!record.empty()) {
            const std::string text = kelvane::wide_to_utf8(GetCommandLineW()) + "\n";
            const HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(file);
        }
        const std::wstring code = variable(L"KELVANE_TEST_CHILD_EXIT_CODE");
        if (!code.empty()) return std::stoi(code);
    }
    return kelvane_main(instance, previous, line, show);
}
