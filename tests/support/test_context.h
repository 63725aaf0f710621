// The context a test gives the operations it runs: the file-system calls of the wrappers it made
// (emulated Windows rules, fake security, fault injection) and waits that never sleep. Each wrapper
// owns a table of its own that wraps the test's calls as they were when it was made; for its
// lifetime its table is the test's calls, and afterwards the one it wrapped is again. A handle opened
// by an operation given test_context() makes each later call through the test's calls of that
// moment, as the operation's folder sets do. An operation given another context (quiet_context(),
// say) sees none of it.
#pragma once
#include <functional>

#include "files/operation_context.h"
#include "files/retry.h"
#include "files/system_calls.h"

namespace kelvane::tests {

// The calls of the innermost wrapper alive (the real calls when there is none).
const FileSystemCalls& test_calls();
// How the test's waits sleep: not at all, or on FakeWaits' simulated clock while one lives.
const WaitCalls& test_waits();
// A context with nothing but the test's calls and waits; it follows the wrappers as they come and
// go (a copy keeps the calls of the moment it was made).
const OperationContext& test_context();
// A context of a test's own: these calls (which outlive it) and the test's waits.
OperationContext context_with(const FileSystemCalls& calls);

// The test's calls with the entries `change` sets changed: for its lifetime its table is the test's
// calls, as a wrapper's is.
class ChangedCalls {
public:
    explicit ChangedCalls(const std::function<void(FileSystemCalls&)>& change);
    ~ChangedCalls();
    ChangedCalls(const ChangedCalls&) = delete;
    ChangedCalls& operator=(const ChangedCalls&) = delete;
    const FileSystemCalls& calls() const { return *calls_; }

private:
    const FileSystemCalls* calls_;
};

// For the wrappers: `calls` become the test's calls until the matching pop (wrappers end in the
// reverse order of their making).
void push_test_calls(const FileSystemCalls& calls);
void pop_test_calls(const FileSystemCalls& calls);
// For FakeWaits: the test's waits become `waits`, and the ones that never sleep again with null.
void set_test_waits(const WaitCalls* waits);

}  // namespace kelvane::tests
