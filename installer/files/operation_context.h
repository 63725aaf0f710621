// What an operation carries down to every step that touches a file: where its progress goes, the
// run's log, who hears that a step waits for a file another program holds, the Windows calls its
// steps make on files and how its waits sleep. The run owns one
// for each operation; the operation's folder sets (files/folders.h) hold it, so that every step
// reaching a folder reaches it too, on the operation's thread and on the work pool alike. A context
// left empty reports nothing, logs nothing and tells nobody, and makes the real calls and waits.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/progress.h"
#include "foundation/run_log.h"

namespace kelvane {

struct FileSystemCalls;
struct WaitCalls;
// The real calls (files/system_calls.h) and the real waits, which sleep (files/retry.h).
const FileSystemCalls& real_file_system_calls();
const WaitCalls& real_wait_calls();

struct OperationContext {
    ProgressSink progress;
    // How far the operation is by its bytes; none: they are not counted.
    ByteCount* bytes = nullptr;
    // The run's log; none: every event goes nowhere.
    RunLog* log = nullptr;
    // Told the path when a step starts to wait for a held file and an empty path when it waits no
    // more; it may be called from the work pool's threads as well.
    std::function<void(const std::wstring& path)> held_file_notice;
    // The calls through which the operation opens, changes and inspects files, and how its waits for
    // held files sleep: tests give their operations tables of their own. Both outlive the context.
    const FileSystemCalls* calls = &real_file_system_calls();
    const WaitCalls* waits = &real_wait_calls();
};

// The context of work that is no operation's: it reports, logs and tells nothing, with the real
// calls and waits.
const OperationContext& quiet_context();

// Adds an event to the run's log, when the context has one.
void log_event(const OperationContext& context, const std::wstring& event);
// Tells the run's log a backup folder its operation works in, when the context has one.
void log_backup_folder(const OperationContext& context, const std::wstring& folder);
// Adds bytes that the operation's plan will copy, digest or write to its count's total, and bytes
// of that work done to its count, when the context has one.
void expect_bytes(const OperationContext& context, std::uint64_t bytes);
// Adds the bytes of every part of the operation to the total, which the parts then leave as it is.
void expect_all_bytes(const OperationContext& context, std::uint64_t bytes);
void count_bytes(const OperationContext& context, std::uint64_t bytes);
// The context without its count of bytes: for work whose bytes its plan does not hold.
OperationContext without_byte_count(const OperationContext& context);
// Tells the context's held-file notice, when it has one.
void tell_held_file(const OperationContext& context, const std::wstring& path);

}  // namespace kelvane
