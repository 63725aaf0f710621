// Waiting for files and folders that another program holds open for a moment: a virus scanner, the
// search indexer, a version-control client or the Unity Editor. Each step of the program (a read, a
// replace, a deletion, a copied file, a folder move) tries again after growing sleeps, for about
// five seconds in all, before it fails. The sleep goes through the wait policy the operation's
// context carries, so that the operations of tests never sleep.
#pragma once
#include <windows.h>

#include <string>

#include "files/operation_context.h"

namespace kelvane {

// How the waits of an operation sleep; real_wait_calls() (Sleep) unless a test's context says otherwise.
struct WaitCalls {
    void (*sleep)(unsigned long milliseconds);
};

// The longest sleep between two tries, and the total one step waits at most.
inline constexpr unsigned long longest_held_file_sleep = 1000;
inline constexpr unsigned long held_file_wait_limit = 5000;

// The waits of one step: sleeps of 10, 20, 40 ... up to longest_held_file_sleep milliseconds, until
// the step has waited `limit` in all (held_file_wait_limit; 0 for a step that does not wait), for
// the operation of `context`.
class HeldFileWait {
public:
    explicit HeldFileWait(const OperationContext& context, unsigned long limit = held_file_wait_limit)
        : context_(&context), limit_(limit)
    {
    }
    // A step that waited tells the run's log how long, and the error it waited on.
    ~HeldFileWait();
    HeldFileWait(HeldFileWait&&) = default;
    HeldFileWait& operator=(HeldFileWait&&) = delete;
    // After a failure with `error`: when the error says that another program holds the file (a
    // sharing or lock violation, or access denied where `denial_may_be_held`) and the step has time
    // left, sleeps and answers true (try again); otherwise answers false.
    bool again(unsigned long error, bool denial_may_be_held = false);
    // True when the last `again` answered false because the time was up: the file stayed held.
    bool gave_up() const { return gave_up_; }
    const OperationContext& context() const { return *context_; }

private:
    const OperationContext* context_;
    unsigned long limit_;
    unsigned long waited_ = 0;
    unsigned long next_sleep_ = 10;
    unsigned long last_error_ = 0;
    bool gave_up_ = false;
};

// A step that tries once.
inline HeldFileWait no_wait() { return HeldFileWait(quiet_context(), 0); }

// Calls `attempt`, which gives a Windows error (ERROR_SUCCESS when it succeeded), again while `wait`
// says the entry at `path` is held; access denied counts as held when denial_may_be_held(error)
// says so. The held-file notice of the wait's context hears of the wait. The error of the last
// attempt.
template <typename Attempt, typename Denial>
unsigned long retry_while_held(HeldFileWait& wait, const Attempt& attempt, const Denial& denial_may_be_held,
                               const std::wstring& path)
{
    unsigned long error = ERROR_SUCCESS;
    bool told = false;
    while ((error = attempt()) != ERROR_SUCCESS && wait.again(error, denial_may_be_held(error))) {
        if (!told) tell_held_file(wait.context(), path);
        told = true;
    }
    if (told) tell_held_file(wait.context(), std::wstring());
    return error;
}

// What a message adds when a step gave up waiting: the Windows error code and the advice to close
// the programs that hold the file ("\nКод ошибки Windows: 32. …").
std::wstring held_file_advice(unsigned long error);
// held_file_advice(error) when the wait gave up, else nothing.
std::wstring held_file_advice(const HeldFileWait& wait, unsigned long error);

}  // namespace kelvane
