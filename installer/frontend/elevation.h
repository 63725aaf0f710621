// The administrator test and the elevated start of the program itself, with the paths handed to
// the elevated copy.
#pragma once
#include <string>

#include "frontend/command_line.h"

namespace kelvane {

// True when the process token has the Administrators group enabled (through shell_calls()).
bool is_elevated_admin();
// Starts this executable elevated ("runas") with the parameters, waits, returns its exit code;
// 2 when the user declines the prompt; "Не удалось получить права администратора." otherwise
// (through shell_calls()).
int run_elevated(const std::wstring& parameters);

// The path as the elevated copy can reach it. Drive letters that the user mapped to a network
// share or made with SUBST belong to the user's own logon session, which the elevated copy does
// not share: a path on a network drive becomes its UNC form, a path on a SUBST drive moves onto
// the drive's target (followed again while that is such a drive too); a path on a volume, on a
// drive whose target cannot be read, or in UNC form stays as it is. When no lasting form can be
// found: "Диск этой папки подключён только для вашего сеанса Windows и не виден копии программы
// с правами администратора, а его путь определить не удалось. Выберите папку по сетевому пути
// (\\сервер\папка) или на локальном диске: " + the path. Drives are looked at through
// shell_calls().
std::wstring path_for_elevated_copy(const std::wstring& path);

// The relaunch of the dialogue: the paths of the options in their lasting form, then the elevated
// copy with relaunch_parameters; its exit code.
int relaunch_elevated(const RunOptions& options);

// The Windows calls behind them.
bool token_is_elevated_admin();
int start_elevated_and_wait(const std::wstring& parameters);
unsigned int system_drive_type(const std::wstring& root);
std::wstring network_universal_name(const std::wstring& path);
std::wstring dos_device_target(const std::wstring& drive);

}  // namespace kelvane
