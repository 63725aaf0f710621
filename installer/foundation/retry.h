// Waiting for files and folders that another program holds open for a moment: a virus scanner, the
// search indexer, a version-control client or the Unity Editor. Each step of the program (a read, a
// replace, a deletion, a copied file, a folder move) tries again after growing sleeps, for about
// five seconds in all, before it fails. The sleep goes through a seam, so that tests never sleep.
#pragma once
#include <string>

#include "foundation/folders.h"

namespace kelvane {

struct WaitCalls {
    void (*sleep)(unsigned long milliseconds);
};
// The calls in force; start with Sleep.
WaitCalls& wait_calls();
const WaitCalls& real_wait_calls();

// The longest sleep between two tries, and the total one step waits at most.
inline constexpr unsigned long longest_held_file_sleep = 1000;
inline constexpr unsigned long held_file_wait_limit = 5000;

// The waits of one step: sleeps of 10, 20, 40 ... up to longest_held_file_sleep milliseconds, until
// the step has waited held_file_wait_limit in all.
class HeldFileWait {
public:
    // After a failure with `error`: when the error says that another program holds the file (a
    // sharing or lock violation, or access denied where `denial_may_be_held`) and the step has time
    // left, sleeps and answers true (try again); otherwise answers false.
    bool again(unsigned long error, bool denial_may_be_held = false);
    // The same after a failure on the entry `name` of folder; access denied counts when
    // denial_may_be_held(folder, name).
    bool again(unsigned long error, const OpenFolder& folder, const std::wstring& name);
    // True when the last `again` answered false because the time was up: the file stayed held.
    bool gave_up() const { return gave_up_; }

private:
    unsigned long waited_ = 0;
    unsigned long next_sleep_ = 10;
    bool gave_up_ = false;
};

// Whether access denied to the file `name` in folder may mean that another program holds it: the
// file exists and is not read-only (a read-only file is refused for good, a folder where a file is
// wanted too, and a missing one has no holder).
bool denial_may_be_held(const OpenFolder& folder, const std::wstring& name);

// What a message adds when a step gave up waiting: the Windows error code and the advice to close
// the programs that hold the file ("\nКод ошибки Windows: 32. …").
std::wstring held_file_advice(unsigned long error);
// held_file_advice(error) when the wait gave up, else nothing.
std::wstring held_file_advice(const HeldFileWait& wait, unsigned long error);

}  // namespace kelvane
