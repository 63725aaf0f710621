#include "foundation/work_pool.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/thread_stack.h"

namespace kelvane {

namespace {

thread_local bool on_worker = false;

// Windows' slim lock and condition variable, in the shapes std::unique_lock and the waits use:
// under load, MinGW's std::mutex and std::condition_variable (winpthreads) were seen to leave every
// thread of the pool waiting in them for ever, none holding the lock.
class SlimLock {
public:
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    SRWLOCK* native() { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class SlimCondition {
public:
    template <typename Ready>
    bool wait_for(std::unique_lock<SlimLock>& lock, std::chrono::milliseconds timeout, Ready ready)
    {
        if (ready()) return true;
        SleepConditionVariableSRW(&condition_, lock.mutex()->native(), static_cast<DWORD>(timeout.count()), 0);
        return ready();
    }
    void notify_one() { WakeConditionVariable(&condition_); }
    void notify_all() { WakeAllConditionVariable(&condition_); }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

// One call of for_each_index: its tasks are taken by index until none is left.
struct Batch {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* task = nullptr;
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures;
    std::size_t done = 0;     // tasks ended; under the pool's mutex
    std::size_t workers = 0;  // workers taking tasks of it; under the pool's mutex
};

// Waits until `ready` holds, looking again every few milliseconds: under MinGW's threads a wake-up
// of a condition variable was seen to get lost (a batch whose every task had ended waited for ever),
// and the state is read under the mutex either way.
template <typename Ready>
void wait_until(SlimCondition& condition, std::unique_lock<SlimLock>& lock, Ready ready)
{
    while (!condition.wait_for(lock, std::chrono::milliseconds(20), ready)) {
    }
}

class Pool {
public:
    Pool()
    {
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        const unsigned workers = std::clamp(processors - 1, 1u, 3u);
        for (unsigned i = 0; i < workers; ++i) std::thread([this] { work(); }).detach();
    }

    void run(Batch& batch)
    {
        {
            const std::lock_guard<SlimLock> lock(mutex_);
            batches_.push_back(&batch);
        }
        wake_.notify_all();
        take_tasks(batch);
        std::unique_lock<SlimLock> lock(mutex_);
        // the batch lives on the caller's stack: no worker may still be looking at it
        wait_until(finished_, lock, [&] { return batch.done == batch.count && batch.workers == 0; });
        batches_.erase(std::remove(batches_.begin(), batches_.end(), &batch), batches_.end());
    }

    // While the workers are all inside long tasks (one package's copy each), nothing takes deferred
    // work off the queue: the caller then runs the oldest itself, so that no more than max_deferred
    // written files wait for their closes, whatever the number of files.
    void defer(std::function<void()> work)
    {
        {
            std::unique_lock<SlimLock> lock(mutex_);
            while (deferred_.size() >= max_deferred) run_first_deferred(lock);
            deferred_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

    // The caller runs what is still queued itself: the workers may all be inside tasks that wait
    // here too (verified writes on the pool wait for earlier closes before their renames).
    void wait_for_deferred()
    {
        std::unique_lock<SlimLock> lock(mutex_);
        while (!deferred_.empty()) run_first_deferred(lock);
        wait_until(finished_, lock, [&] { return deferred_.empty() && running_deferred_ == 0; });
    }

private:
    // Runs tasks of the batch until none is left to take.
    void take_tasks(Batch& batch)
    {
        for (std::size_t index; (index = batch.next.fetch_add(1)) < batch.count;) {
            try {
                (*batch.task)(index);
            } catch (...) {
                batch.failures[index] = std::current_exception();
            }
            bool last = false;
            {
                const std::lock_guard<SlimLock> lock(mutex_);
                last = ++batch.done == batch.count;
            }
            if (last) finished_.notify_all();
        }
    }

    void work()
    {
        give_back_stack_below_caller();
        on_worker = true;
        std::unique_lock<SlimLock> lock(mutex_);
        for (;;) {
            wait_until(wake_, lock, [&] { return !deferred_.empty() || open_batch() != nullptr; });
            if (!deferred_.empty()) {
                run_first_deferred(lock);
                continue;
            }
            if (Batch* batch = open_batch()) {
                ++batch->workers;
                lock.unlock();
                take_tasks(*batch);
                lock.lock();
                --batch->workers;
                finished_.notify_all();
            }
        }
    }

    // Takes the oldest deferred work and runs it outside the mutex (held by `lock` before and after).
    void run_first_deferred(std::unique_lock<SlimLock>& lock)
    {
        std::function<void()> work = std::move(deferred_.front());
        deferred_.pop_front();
        ++running_deferred_;
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
        --running_deferred_;
        finished_.notify_all();
    }

    // A batch with tasks not yet taken (under the mutex).
    Batch* open_batch() const
    {
        for (Batch* batch : batches_)
            if (batch->next.load() < batch->count) return batch;
        return nullptr;
    }

    SlimLock mutex_;
    SlimCondition wake_;
    SlimCondition finished_;
    std::vector<Batch*> batches_;
    std::deque<std::function<void()>> deferred_;
    std::size_t running_deferred_ = 0;
};

// Lives as long as the process and is never destroyed: at exit Windows may end the workers before the
// static destructors run (always when the program ends through ExitProcess), and joining an ended
// thread throws. Every batch and all deferred work is waited for before an operation ends, so at exit
// the workers only wait for work.
Pool& pool()
{
    static Pool& instance = *new Pool;
    return instance;
}

}  // namespace

void for_each_index(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0) return;
    if (on_worker || count == 1) {
        for (std::size_t index = 0; index < count; ++index) task(index);
        return;
    }
    Batch batch;
    batch.count = count;
    batch.task = &task;
    batch.failures.resize(count);
    pool().run(batch);
    for (const std::exception_ptr& failure : batch.failures)
        if (failure) std::rethrow_exception(failure);
}

void defer(std::function<void()> work) { pool().defer(std::move(work)); }

void wait_for_deferred() { pool().wait_for_deferred(); }

}  // namespace kelvane
