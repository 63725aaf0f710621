// What is installed in a Unity installation: whether its catalogue is this build's, and every
// backup of it, newest first, with what each one says of itself.
#pragma once
#include <string>

#include "files/operation_context.h"

namespace kelvane {

// The text of "--status" for a Unity installation or its Editor folder (of any version):
// "Установка Unity: " + the Editor folder; the catalogue line (this build's, another, none); when
// files of this build's translation are in place with no record of their installation
// (install/unrecorded.h), a heading, a line for each and what the uninstall and the install do;
// "Резервных копий нет." or "Резервные копии, новые первыми:" and for each backup, an empty line
// between two, its folder, the time it was made, its status, its project, its package copies,
// whether the installed files still hold what it installed, and the build that made it (the first
// version line of its log). For a project with a KelvaneBackups folder: "Проект Unity: " + the
// project, then the records of its part of installations kept there, in the same lines. A folder
// that is neither raises validate_editor_folder's refusal. Changes nothing.
std::wstring run_status(const std::wstring& path, const OperationContext& context = quiet_context());

}  // namespace kelvane
