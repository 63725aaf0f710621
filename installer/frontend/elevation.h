// The administrator test and the elevated start of the program itself.
#pragma once
#include <string>

namespace kelvane {

// True when the process token has the Administrators group enabled.
bool is_elevated_admin();
// Starts this executable elevated ("runas") with the parameters, waits, returns its exit code;
// 2 when the user declines the prompt; "Не удалось получить права администратора." otherwise.
int run_elevated(const std::wstring& parameters);

}  // namespace kelvane
