/*
 * Decides whether a failed file step is tried again, sleeping between tries through the context's
 * wait calls. One HeldFileWait adds up its sleeps across failures, and its destructor logs the
 * total with the last held error.
 */
#include "files/retry.h"

#include <windows.h>

#include <algorithm>

#include "foundation/messages.h"

namespace kelvane {

namespace {

void real_sleep(unsigned long milliseconds) { Sleep(milliseconds); }

const WaitCalls real_calls{&real_sleep};

bool is_held_error(unsigned long error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

}  // namespace

const WaitCalls& real_wait_calls() { return real_calls; }

HeldFileWait::~HeldFileWait()
{
    if (waited_ == 0) return;
    // An exception leaving a destructor would end the process.
    try {
        log_event(*context_, messages::log_held_file_wait + std::to_wstring(waited_) + messages::log_held_file_error +
                  std::to_wstring(last_error_));
    } catch (...) {
        // the log is no reason to fail
    }
}

bool HeldFileWait::again(unsigned long error, bool denial_may_be_held)
{
    // Cleared first, so that a failure of another kind after a timeout brings no advice to close
    // programs.
    gave_up_ = false;
    if (!is_held_error(error) && !(error == ERROR_ACCESS_DENIED && denial_may_be_held)) return false;
    last_error_ = error;
    if (waited_ >= limit_) {
        gave_up_ = true;
        return false;
    }
    // The last sleep is cut to the time left: with a limit of 5000, after 4270 ms it is 730, not
    // 1000.
    const unsigned long sleep = std::min(next_sleep_, limit_ - waited_);
    context_->waits->sleep(sleep);
    waited_ += sleep;
    next_sleep_ = std::min(next_sleep_ * 2, longest_held_file_sleep);
    return true;
}

std::wstring held_file_advice(unsigned long error)
{
    return messages::held_file_code + std::to_wstring(error) + messages::held_file_close_programs;
}

std::wstring held_file_advice(const HeldFileWait& wait, unsigned long error)
{
    return wait.gave_up() ? held_file_advice(error) : std::wstring();
}

}  // namespace kelvane
