// Files that another program holds open, and the program's waits for them on a simulated clock:
// in a test program no wait of the program sleeps for real.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "files/system_calls.h"

namespace kelvane::tests {

// Replaces the sleep of the test's waits (support/test_context.h) for its lifetime: a sleep only
// moves a clock of simulated milliseconds on and runs the actions that are due by then. (Outside
// such an object the waits of a test's context do not sleep at all.)
class FakeWaits {
public:
    FakeWaits();
    ~FakeWaits();
    FakeWaits(const FakeWaits&) = delete;
    FakeWaits& operator=(const FakeWaits&) = delete;

    // Runs action once the clock has reached `milliseconds`.
    void at(unsigned long milliseconds, std::function<void()> action);
    // Simulated milliseconds slept so far, and every sleep in order.
    unsigned long clock() const;
    const std::vector<unsigned long>& sleeps() const;
};

// A file or folder held open as another program holds it (a virus scanner, Unity): opened through
// the test's calls, so that the emulated Windows rules see it, with the given sharing.
class HeldFile {
public:
    HeldFile(const std::wstring& path, DWORD share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Closes it now (as its holder lets go).
    void release();

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    const FileSystemCalls* calls_;  // the test's calls when it was opened, which close it
};

}  // namespace kelvane::tests
