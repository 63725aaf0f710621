// The Unity Editor with a project open, and the lock that keeps a second installation or restore
// off the same Unity installation and project.
#pragma once
#include <string>

#include "files/folders.h"
#include "files/operation_lock.h"

namespace kelvane {

// The Unity Editor holds Temp\UnityLockfile of the project it has open, so that no second editor
// opens it; a lock file left behind by an editor that ended is not held.
bool project_open_in_unity(Folders& folders, const std::wstring& project_folder);

// The operation's lock on the Unity installation (the parent of editor_folder) and on the project
// (when there is one), named from their handles in `folders`, taken before anything is changed; then a project that the Unity Editor has
// open is refused with project_open_in_unity + the project folder.
OperationLock lock_for_operation(Folders& folders, const std::wstring& editor_folder, const std::wstring& project_folder);

}  // namespace kelvane
