// Files that another program holds open, and the program's waits for them on a simulated clock:
// in a test program no wait of the program sleeps for real.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvane::tests {

// Replaces the sleep of the program's waits for its lifetime: a sleep only moves a clock of
// simulated milliseconds on and runs the actions that are due by then. (Outside such an object the
// waits of a test program do not sleep at all.)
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
// the call table in force, so that the emulated Windows rules see it, with the given sharing.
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
};

// Makes the waits of this test program never sleep; called once by the support library.
void simulate_waits();

}  // namespace kelvane::tests
