// A few worker threads, started on first use and kept, for the work of many files: reading
// (digests, comparisons, state checks), the writes that nobody sees before a later step makes them
// count (the copies of a backup and of a prepared package, each waited for before that step), and
// work that may be deferred (closing written files). Every change that can be seen stays on the
// thread of the operation, in its order. A task reaches its operation's context (its log, who hears
// of a held file) through what it is handed, the operation's folder set, never through the thread
// it runs on.
#pragma once
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>


namespace kelvane {

// Runs task(0) ... task(count - 1) on the pool (and the calling thread) and returns when all have
// ended. The failures are judged in index order: the exception of the lowest failing index is
// rethrown, so a caller reports what doing the tasks one after another would have reported first.
// Called from a task, it runs the tasks one after another on that thread.
void for_each_index(std::size_t count, const std::function<void(std::size_t)>& task);

// The results of task(0) ... task(count - 1), in index order, with for_each_index's failures.
template <typename Result, typename Task>
std::vector<Result> map_indices(std::size_t count, const Task& task)
{
    std::vector<std::optional<Result>> results(count);
    for_each_index(count, [&](std::size_t index) { results[index].emplace(task(index)); });
    std::vector<Result> ordered;
    ordered.reserve(count);
    for (std::optional<Result>& result : results) ordered.push_back(std::move(*result));
    return ordered;
}

// The one way the program defers a failure: a result or its failure, for callers that judge the
// failures themselves, each where a caller doing the work one item after another would have met it.
// A piece of work that stopped part of the way may leave both: `value` holds what it got before the
// failure, which a caller may look at before it reaches the failure's place.
template <typename Result>
struct Outcome {
    std::optional<Result> value;
    std::exception_ptr failure;
    bool failed() const { return failure != nullptr; }
    // The result, or the failure rethrown.
    Result& get()
    {
        if (failure) std::rethrow_exception(failure);
        return *value;
    }
    // Raises the failure, if there is one.
    void raise() const
    {
        if (failure) std::rethrow_exception(failure);
    }
};

// A deferred failure of work that gives no result.
template <>
struct Outcome<void> {
    std::exception_ptr failure;
    bool failed() const { return failure != nullptr; }
    void raise() const
    {
        if (failure) std::rethrow_exception(failure);
    }
};

// The outcome of `work`: its result, or its failure caught.
template <typename Result, typename Work>
Outcome<Result> outcome_of(const Work& work)
{
    Outcome<Result> outcome;
    try {
        if constexpr (std::is_void_v<Result>)
            work();
        else
            outcome.value.emplace(work());
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

template <typename Result, typename Task>
std::vector<Outcome<Result>> outcomes_of(std::size_t count, const Task& task)
{
    std::vector<Outcome<Result>> outcomes(count);
    for_each_index(count, [&](std::size_t index) { outcomes[index] = outcome_of<Result>([&] { return task(index); }); });
    return outcomes;
}

// Work handed to defer waits for a worker while fewer than this are waiting before it.
inline constexpr std::size_t max_deferred = 64;

// Runs work on the pool, in the order handed over, while the caller goes on (closing a written
// file's handle, at which a virus scanner may take its time). When max_deferred pieces of work are
// waiting already, the caller first runs the oldest of them itself.
void defer(std::function<void()> work);
// Returns once all deferred work has ended.
void wait_for_deferred();

}  // namespace kelvane
