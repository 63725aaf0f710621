// The log of a run: one UTF-8 line per event, each stamped with the local time and its offset from
// UTC ("2026-12-31 19:04:42 +03:00 <event>\n"). The front end keeps one log for the run and
// writes it where it belongs (the backup folder's log.txt, the file of "--log"); the operations add
// their events to the log their context names (files/operation_context.h), from whichever thread
// they run on.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace kelvane {

class RunLog {
public:
    void add(const std::wstring& event);
    // Every line so far, in order, each ending in "\n".
    std::string text() const;
    // The backup folders the operation works in (an uninstall undoes several), each once, in order.
    void add_backup_folder(const std::wstring& folder);
    std::vector<std::wstring> backup_folders() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::wstring> backup_folders_;
};

// "yyyy-mm-dd hh:mm:ss +hh:mm": the local time now with its offset from UTC.
std::string local_time_stamp();

}  // namespace kelvane
