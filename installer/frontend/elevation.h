// The administrator test and the elevated start of the program itself.
#pragma once
#include <string>

namespace kelvane {

// True when the process token has the Administrators group enabled (through shell_calls()).
bool is_elevated_admin();
// Starts this executable elevated ("runas") with the parameters, waits, returns its exit code;
// 2 when the user declines the prompt; "Не удалось получить права администратора." otherwise
// (through shell_calls()).
int run_elevated(const std::wstring& parameters);

// The Windows calls behind them.
bool token_is_elevated_admin();
int start_elevated_and_wait(const std::wstring& parameters);

}  // namespace kelvane
