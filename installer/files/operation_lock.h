// One installation or restore at a time on a Unity installation or a project. While an operation
// runs it holds, for each of its folders, a named kernel object: "Global\" + the folder's lock name,
// seen by runs in every session, and "Local\" + the same name as well, for a run that may not create
// objects in Global\. Nobody waits on them: a run that finds one of them already there stops. They
// vanish with their last handle, so nothing is left behind by a run that crashed.
#pragma once
#include <string>
#include <vector>

#include "files/folders.h"
#include "foundation/handles.h"

namespace kelvane {

// The lock name of a folder: "Kelvane-" + the serial number of its volume (16 hexadecimal digits,
// lower case) + "-" + its 128-bit file ID (32), read from the handle of the opened folder. So every
// way to the same folder (another case, a short name, another drive letter, a share) meets the
// same lock. For a folder that cannot be opened, or on a file system that gives no file IDs, it is
// "Kelvane-" + the SHA-256 (lower-case hexadecimal) of the UTF-8 bytes of its path in lower case:
// the path the file system gives for the opened folder, in normal form, or the path as given.
std::wstring operation_lock_name(Folders& folders, const std::wstring& folder);

class OperationLock {
public:
    // Takes the objects of every folder given (empty ones are passed over), named from the handles
    // of `folders`. When another run holds one: OperationError operation_running + that folder, with
    // ERROR_INSTALL_ALREADY_RUNNING (1618, the exit code that deployment tools retry) as its Windows
    // error code, and nothing is held.
    OperationLock(Folders& folders, const std::vector<std::wstring>& locked_folders);

private:
    std::vector<KernelObject> objects_;
};

}  // namespace kelvane
