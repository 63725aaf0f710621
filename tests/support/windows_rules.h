// The file rules of real Windows that Wine does not keep, emulated by a wrapper of the file-system
// call table:
// - a folder is not renamed while a file or folder inside it is open, by the program or by anyone
//   else who opens through the table (HeldFile): STATUS_ACCESS_DENIED;
// - a rename does not replace a read-only file: STATUS_ACCESS_DENIED;
// - a plain path (not \\?\) of MAX_PATH characters or more is not resolved, as with the default
//   LongPathsEnabled=0: GetFullPathNameW fails with ERROR_FILENAME_EXCED_RANGE.
//   (The other calls of the table take handles, names relative to a folder and NT paths only.)
#pragma once
#include <cstddef>

#include "files/system_calls.h"
#include "support/test_context.h"

namespace kelvane::tests {

// Wraps the test's calls (support/test_context.h); for its lifetime its table is the test's calls.
class WindowsRules {
public:
    WindowsRules();
    ~WindowsRules();
    WindowsRules(const WindowsRules&) = delete;
    WindowsRules& operator=(const WindowsRules&) = delete;

    // How often each rule refused a call so far.
    struct Refusals {
        std::size_t folder_moves = 0;
        std::size_t read_only_replaces = 0;
        std::size_t long_plain_paths = 0;
    };
    static Refusals refusals();
    // The rules' table, for a context of a test's own.
    const FileSystemCalls& calls() const;

private:
    ChangedCalls calls_;
};

}  // namespace kelvane::tests
