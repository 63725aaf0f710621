// Progress of an installation, a restore or an uninstall: the named steps as they begin, reported
// to a receiver that the caller of the operation passes in (the front end's progress window);
// without one every report goes nowhere. Reports come from the thread that runs the operation. How
// far the whole operation is goes by its bytes, counted in a ByteCount.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kelvane {

// The steps an installation and a restore pass through.
enum class ProgressStep {
    checking,            // validation, reading and hashing what will change
    preparing_packages,  // translated project-local package copies
    backup,              // saved copies and the manifest
    replacing_files,     // the changes themselves: the installation's files written
    moving_packages,     // package copies moved into or out of Packages
    restoring_files,     // the saved states of a restore put back
    verifying,           // the moved package copies compared with what was prepared or saved
};

// `done` of `total` parts of the step are finished (total 0: the step has no parts); `item` names
// the part in work now (a package), empty when the step has no named parts.
using ProgressSink =
    std::function<void(ProgressStep step, std::size_t done, std::size_t total, const std::wstring& item)>;

// Passes the report to the receiver, if there is one.
inline void report_progress(const ProgressSink& sink, ProgressStep step, std::size_t done = 0, std::size_t total = 0,
                            const std::wstring& item = {})
{
    if (sink) sink(step, done, total, item);
}

// How far an operation is by the bytes of its work: `total` is what its plan copies, digests and
// writes, added before the first of those bytes is counted; `done` grows as that work goes, from
// the work pool's threads as well. A reader (the progress window, a few times a second) only shows
// them: one counter each, no order among them.
struct ByteCount {
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> done{0};
    // set by an operation made of parts (an uninstall of several installations) once it has added
    // the bytes of every part: the parts then add none of their own
    std::atomic<bool> whole{false};
};

}  // namespace kelvane
