// Progress of an installation or a restore: the named steps as they begin, reported to one
// process-wide receiver. The front end sets the receiver while it shows a progress window; without
// one every report goes nowhere. Reports come from the thread that runs the operation.
#pragma once
#include <cstddef>

namespace kelvane {

// The steps an installation and a restore pass through.
enum class ProgressStep {
    checking,            // validation, reading and hashing what will change
    preparing_packages,  // translated project-local package copies
    backup,              // saved copies and the manifest
    replacing_files,     // the changes themselves
};

// `done` of `total` parts of the step are finished (total 0: the step has no parts).
using ProgressSink = void (*)(ProgressStep step, std::size_t done, std::size_t total);

// Sets the receiver (nullptr: none).
void set_progress_sink(ProgressSink sink);
// Passes the report to the receiver, if there is one.
void report_progress(ProgressStep step, std::size_t done = 0, std::size_t total = 0);

}  // namespace kelvane
