// Puts the shell call table back at the end of a scope, whatever a test replaced in it.
#pragma once
#include "frontend/shell.h"

namespace kelvane::tests {

class SavedShellCalls {
public:
    SavedShellCalls() : saved_(shell_calls()) {}
    ~SavedShellCalls() { shell_calls() = saved_; }
    SavedShellCalls(const SavedShellCalls&) = delete;
    SavedShellCalls& operator=(const SavedShellCalls&) = delete;

private:
    ShellCalls saved_;
};

}  // namespace kelvane::tests
