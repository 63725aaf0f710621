#include <windows.h>
#include <malloc.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/thread_stack.h"
#include "foundation/work_pool.h"

namespace kelvane {
namespace {

// While every worker of the pool is inside a task that does not end, deferred work does not pile up
// beyond max_deferred: the caller of defer runs the oldest itself (a written file's handle is closed
// then, instead of waiting with thousands of others for a worker).
TEST(WorkPool, DeferredWorkWaitsInABoundedQueue)
{
    std::atomic<bool> release{false};
    std::atomic<int> inside{0};
    // every worker and the thread that hands the batch out take one task each and stay in it
    std::thread busy([&] {
        for_each_index(64, [&](std::size_t) {
            ++inside;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (inside.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::atomic<int> ran{0};
    constexpr int handed = static_cast<int>(max_deferred) + 40;
    for (int i = 0; i < handed; ++i) defer([&] { ++ran; });
    EXPECT_EQ(ran.load(), handed - static_cast<int>(max_deferred));

    release = true;
    busy.join();
    wait_for_deferred();
    EXPECT_EQ(ran.load(), handed);
}

// How many pages of the calling thread's committed stack lie in the working set below the
// caller's frame, but for 64 KiB (the margin that give_back_stack_below_caller keeps).
[[gnu::noinline]] std::size_t resident_stack_pages_below_caller()
{
    volatile char frame = 0;
    const auto low = reinterpret_cast<std::uintptr_t>(reinterpret_cast<const NT_TIB*>(NtCurrentTeb())->StackLimit);
    const std::uintptr_t high = (reinterpret_cast<std::uintptr_t>(&frame) - 64 * 1024) & ~std::uintptr_t{4095};
    std::vector<PSAPI_WORKING_SET_EX_INFORMATION> pages(high > low ? (high - low) / 4096 : 0);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i].VirtualAddress = reinterpret_cast<void*>(low + i * 4096);
    EXPECT_TRUE(K32QueryWorkingSetEx(GetCurrentProcess(), pages.data(), static_cast<DWORD>(pages.size() * sizeof pages[0])));
    std::size_t resident = 0;
    for (const PSAPI_WORKING_SET_EX_INFORMATION& page : pages) resident += page.VirtualAttributes.Valid;
    return resident;
}

// Writes a mark on every page of `bytes` of stack below the caller and gives back their sum.
[[gnu::noinline]] unsigned deep_call(std::size_t bytes)
{
    auto* area = static_cast<volatile unsigned char*>(alloca(bytes));
    for (std::size_t i = 0; i < bytes; i += 4096) area[i] = static_cast<unsigned char>(i / 4096);
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; i += 4096) sum += area[i];
    return sum;
}

// What a deep call touched leaves the working set; the stack works as before when reached again.
TEST(ThreadStack, PagesBelowTheFrameLeaveTheWorkingSetAndStayUsable)
{
    std::thread([] {
        constexpr std::size_t deep = 512 * 1024;
        constexpr unsigned marks = (deep / 4096 - 1) * (deep / 4096) / 2;
        EXPECT_EQ(deep_call(deep), marks);
        EXPECT_GE(resident_stack_pages_below_caller(), (deep - 128 * 1024) / 4096);
        give_back_stack_below_caller();
        EXPECT_EQ(resident_stack_pages_below_caller(), 0u);
        EXPECT_EQ(deep_call(deep), marks);
    }).join();
}

// The pool's workers hold no more of their stacks than their tasks reach (under Wine a thread
// starts with about 1 MB of its stack touched).
TEST(WorkPool, WorkersHoldOnlyTheStackTheirTasksReach)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::map<std::thread::id, std::size_t> resident;
    for_each_index(16, [&](std::size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::size_t pages = resident_stack_pages_below_caller();
        const std::lock_guard<std::mutex> lock(mutex);
        if (std::this_thread::get_id() != caller) resident[std::this_thread::get_id()] = pages;
    });
    EXPECT_FALSE(resident.empty());
    for (const auto& [worker, pages] : resident) EXPECT_EQ(pages, 0u);
}

}  // namespace
}  // namespace kelvane
