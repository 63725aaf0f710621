// A few worker threads, started on first use and kept, for the read-only work of many files
// (digests, comparisons, state checks) and for closing written files. Every change of the file
// system stays on the thread that asks for it, in its order.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/handles.h"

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

// A task's result or its failure, for callers that judge the failures themselves, each where a
// caller doing the work one item after another would have met it.
template <typename Result>
struct Outcome {
    std::optional<Result> value;
    std::exception_ptr failure;
    // The result, or the failure rethrown.
    Result& get()
    {
        if (failure) std::rethrow_exception(failure);
        return *value;
    }
};

template <typename Result, typename Task>
std::vector<Outcome<Result>> outcomes_of(std::size_t count, const Task& task)
{
    std::vector<Outcome<Result>> outcomes(count);
    for_each_index(count, [&](std::size_t index) {
        try {
            outcomes[index].value.emplace(task(index));
        } catch (...) {
            outcomes[index].failure = std::current_exception();
        }
    });
    return outcomes;
}

// Closes a written file's handle on the pool (a virus scanner may take its time at the close).
void close_later(FileHandle handle);
// Returns once every handle handed to close_later has been closed.
void wait_for_closes();

}  // namespace kelvane
