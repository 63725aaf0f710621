/*
 * Holds the one context the tests of a program share and switches its file-system calls as
 * wrappers come and go. push_test_calls and pop_test_calls keep a stack of call tables under a
 * mutex, and context.calls points at the top one. ChangedCalls copies the current table, lets the
 * caller change the copy and pushes it.
 */
#include "support/test_context.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

namespace kelvane::tests {

namespace {

void no_sleep(unsigned long) {}

const WaitCalls never_sleeping{&no_sleep};

struct TestCalls {
    std::mutex mutex;
    std::vector<const FileSystemCalls*> wrappers;
    OperationContext context;

    TestCalls() { context.waits = &never_sleeping; }
};

TestCalls& test()
{
    static TestCalls calls;
    return calls;
}

}  // namespace

const FileSystemCalls& test_calls() { return *test_context().calls; }

const WaitCalls& test_waits() { return *test_context().waits; }

const OperationContext& test_context() { return test().context; }

OperationContext context_with(const FileSystemCalls& calls)
{
    OperationContext context;
    context.calls = &calls;
    context.waits = &test_waits();
    return context;
}

void push_test_calls(const FileSystemCalls& calls)
{
    TestCalls& state = test();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.wrappers.push_back(&calls);
    state.context.calls = &calls;
}

void pop_test_calls(const FileSystemCalls& calls)
{
    TestCalls& state = test();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = std::find(state.wrappers.rbegin(), state.wrappers.rend(), &calls);
    // base() of a reverse iterator is one past its element, so the next one's base() is the entry
    // found: the last push of these calls goes, not an earlier one.
    if (found != state.wrappers.rend()) state.wrappers.erase(std::next(found).base());
    state.context.calls = state.wrappers.empty() ? &real_file_system_calls() : state.wrappers.back();
}

ChangedCalls::ChangedCalls(const std::function<void(FileSystemCalls&)>& change)
{
    // kept for the whole test program: a handle opened through the table may close after it ends
    static std::list<FileSystemCalls> tables;
    // A list keeps its elements in place when it grows, so the pointers handed out stay good.
    FileSystemCalls& calls = tables.emplace_back(test_calls());
    change(calls);
    calls_ = &calls;
    push_test_calls(calls);
}

ChangedCalls::~ChangedCalls() { pop_test_calls(*calls_); }

void set_test_waits(const WaitCalls* waits) { test().context.waits = waits != nullptr ? waits : &never_sleeping; }

}  // namespace kelvane::tests
