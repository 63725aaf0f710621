// One installation or restore at a time on a Unity installation or a project. While an operation
// runs it holds, for each of its folders, a named kernel object: "Global\" + the folder's lock name,
// seen by runs in every session, and "Local\" + the same name as well, for a run that may not create
// objects in Global\. Nobody waits on them: a run that finds one of them already there stops. They
// vanish with their last handle, so nothing is left behind by a run that crashed.
#pragma once
#include <string>
#include <vector>

#include "foundation/handles.h"

namespace kelvane {

// The lock name of a folder: "Kelvane-" + the SHA-256 (lower-case hexadecimal) of the UTF-8 bytes
// of its canonical path in lower case. The canonical path is the one the file system gives for the
// opened folder, in normal form ("C:\Unity\6000.4.4f1", "\\server\share\Unity"), so that a short
// name, another case or another way to the same folder meets the same lock; for a folder that
// cannot be opened it is the path as given.
std::wstring operation_lock_name(const std::wstring& folder);

class OperationLock {
public:
    // Takes the objects of every folder given (empty ones are passed over). When another run holds
    // one: OperationError operation_running + that folder, with ERROR_INSTALL_ALREADY_RUNNING (1618,
    // the exit code that deployment tools retry) as its Windows error code, and nothing is held.
    explicit OperationLock(const std::vector<std::wstring>& folders);

private:
    std::vector<KernelObject> objects_;
};

}  // namespace kelvane
