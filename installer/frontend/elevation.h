// The paths handed to the elevated copy of the program, and the relaunch itself.
#pragma once
#include <string>

#include "frontend/command_line.h"

namespace kelvane {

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

}  // namespace kelvane
