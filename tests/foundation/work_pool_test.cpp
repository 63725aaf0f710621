#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace kelvane
