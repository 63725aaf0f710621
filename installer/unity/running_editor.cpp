#include "unity/running_editor.h"

#include <windows.h>

#include <optional>

#include "foundation/folders.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

bool project_open_in_unity(const std::wstring& project_folder)
{
    const std::optional<OpenFolder> temp = open_folder(append_path(project_folder, L"Temp"));
    if (!temp) return false;
    DWORD error = ERROR_SUCCESS;
    // Opened for reading and writing, changed in no way: refused while another program holds it.
    const FileHandle lock_file =
        open_in_folder(*temp, L"UnityLockfile", GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0, error);
    return !lock_file && (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION);
}

OperationLock lock_for_operation(const std::wstring& editor_folder, const std::wstring& project_folder)
{
    OperationLock lock({parent_path(editor_folder), project_folder});
    if (!project_folder.empty() && project_open_in_unity(project_folder))
        throw_operation_error(messages::project_open_in_unity + project_folder);
    return lock;
}

}  // namespace kelvane
