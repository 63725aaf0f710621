#include "frontend/elevation.h"

#include <windows.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "frontend/shell.h"

namespace kelvane {

namespace {

// A SUBST drive leads to another drive letter at most this often before the chain counts as a loop.
constexpr int max_drive_steps = 8;

// The folder a SUBST drive stands for, from its device target, "\??\C:\folder" or
// "\??\UNC\server\share\folder"; empty when the rest of the target names no such folder.
std::wstring substitute_folder(const std::wstring& target)
{
    const std::wstring folder = target.substr(4);
    if (folder.rfind(L"UNC\\", 0) == 0) return L"\\\\" + folder.substr(4);
    return is_drive_path(folder) ? folder : std::wstring();
}

}  // namespace

std::wstring path_for_elevated_copy(const std::wstring& path)
{
    std::wstring reachable = path;
    for (int step = 0; step < max_drive_steps; ++step) {
        if (!is_drive_path(reachable)) return reachable;  // a UNC path: the same for every session
        const std::wstring drive = reachable.substr(0, 2);
        if (shell_calls().drive_type(drive + L"\\") == DRIVE_REMOTE) {
            const std::wstring unc = shell_calls().universal_name(reachable);
            if (is_unc_path(unc)) return unc;
            break;
        }
        // A volume ("\Device\HarddiskVolume3") is the same for every session. A drive whose target
        // cannot be read is no SUBST drive either: Windows reads the target of every drive letter
        // that exists (Wine not always of a letter added while its server runs).
        const std::wstring target = shell_calls().dos_device_target(drive);
        if (target.rfind(L"\\??\\", 0) != 0) return reachable;
        const std::wstring folder = substitute_folder(target);
        if (folder.empty()) break;
        reachable = reachable.size() > 3 ? append_path(folder, reachable.substr(3)) : folder;
    }
    throw_operation_error(messages::session_drive_refused + path);
}

int relaunch_elevated(const RunOptions& options)
{
    RunOptions elevated = options;
    elevated.editor_path = path_for_elevated_copy(options.editor_path);
    if (!options.project_path.empty()) elevated.project_path = path_for_elevated_copy(options.project_path);
    return run_elevated(relaunch_parameters(elevated));
}

}  // namespace kelvane
