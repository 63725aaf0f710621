/*
 * Keeps one receiver for the whole process and passes each report on to it; with none set, reports
 * are dropped.
 */
#include "foundation/progress.h"

#include <atomic>

namespace kelvane {

namespace {

std::atomic<ProgressSink> current_sink{nullptr};

}  // namespace

void set_progress_sink(ProgressSink sink) { current_sink.store(sink); }

void report_progress(ProgressStep step, std::size_t done, std::size_t total)
{
    if (const ProgressSink sink = current_sink.load()) sink(step, done, total);
}

}  // namespace kelvane
