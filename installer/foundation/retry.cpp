/*
 * Decides after a failed file operation whether the caller sleeps and tries again. A caller loops
 * on HeldFileWait::again with one object per step, because the object carries the time already
 * waited. Access denied is ambiguous, so the entry's attributes are looked up before it counts as
 * a held file. When the time runs out, held_file_advice turns the recorded give-up into text for
 * the error message.
 */
#include "foundation/retry.h"

#include <windows.h>

#include <algorithm>

#include "foundation/messages.h"

namespace kelvane {

namespace {

void real_sleep(unsigned long milliseconds) { Sleep(milliseconds); }

const WaitCalls real_calls{&real_sleep};

bool is_held_error(unsigned long error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

}  // namespace

WaitCalls& wait_calls()
{
    static WaitCalls calls = real_calls;
    return calls;
}

const WaitCalls& real_wait_calls() { return real_calls; }

bool HeldFileWait::again(unsigned long error, bool denial_may_be_held)
{
    // Cleared on each call, so a later failure of another kind is not reported as a held file.
    gave_up_ = false;
    if (!is_held_error(error) && !(error == ERROR_ACCESS_DENIED && denial_may_be_held)) return false;
    if (waited_ >= held_file_wait_limit) {
        gave_up_ = true;
        return false;
    }
    // The last sleep is cut to fit the limit: 10 to 640 doubling makes 1270, three of 1000 make
    // 4270, then 730 reaches 5000 and the next call gives up.
    const unsigned long sleep = std::min(next_sleep_, held_file_wait_limit - waited_);
    wait_calls().sleep(sleep);
    waited_ += sleep;
    next_sleep_ = std::min(next_sleep_ * 2, longest_held_file_sleep);
    return true;
}

bool HeldFileWait::again(unsigned long error, const OpenFolder& folder, const std::wstring& name)
{
    return again(error, error == ERROR_ACCESS_DENIED && denial_may_be_held(folder, name));
}

bool denial_may_be_held(const OpenFolder& folder, const std::wstring& name)
{
    DWORD error = ERROR_SUCCESS;
    // Reading attributes is never refused for the sharing of other handles.
    const FileHandle entry = open_in_folder(folder, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0, 0,
                                            error);
    if (!entry) return false;
    FILE_BASIC_INFO basic{};
    if (!file_system_calls().get_file_information(entry.get(), FileBasicInfo, &basic, sizeof(basic))) return false;
    return (basic.FileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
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
