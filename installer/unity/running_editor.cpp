#include "unity/running_editor.h"

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

bool project_open_in_unity(Folders& folders, const std::wstring& project_folder)
{
    const OpenFolder temp = open_folder(folders, append_path(project_folder, L"Temp"));
    if (!temp) return false;
    HeldFileWait wait = no_wait();
    const Tried<Opened> lock_file = try_open_checked(*temp, L"UnityLockfile", open_for::probing, wait);
    return !lock_file && (lock_file.error == ERROR_SHARING_VIOLATION || lock_file.error == ERROR_LOCK_VIOLATION);
}

OperationLock lock_for_operation(Folders& folders, const std::wstring& editor_folder, const std::wstring& project_folder)
{
    OperationLock lock(folders, {parent_path(editor_folder), project_folder});
    // the project's Temp folder is looked at, not held: the Unity Editor may want it meanwhile
    Folders looking(folders.context());
    if (!project_folder.empty() && project_open_in_unity(looking, project_folder))
        throw_operation_error(messages::project_open_in_unity + project_folder);
    return lock;
}

}  // namespace kelvane
