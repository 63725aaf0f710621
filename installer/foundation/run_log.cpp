/*
 * Collects the events of a run in memory as finished UTF-8 lines, along with the backup folders it
 * used. One mutex guards both lists, and the readers return copies made under it, so callers can
 * use them while other threads go on adding. The time stamp gets its UTC offset by comparing two
 * forms of one clock reading.
 */
#include "foundation/run_log.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/text.h"

namespace kelvane {

std::string local_time_stamp()
{
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    SYSTEMTIME local{};
    // If the conversion fails, UTC stands in for local time and the offset comes out as +00:00.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    FILETIME utc_file{};
    FILETIME local_file{};
    SystemTimeToFileTime(&utc, &utc_file);
    SystemTimeToFileTime(&local, &local_file);
    const auto ticks = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    // the offset in whole minutes, rounded (a minute is 600,000,000 ticks of 100 ns)
    const long long difference = ticks(local_file) - ticks(utc_file);
    // Half a minute is added away from zero because division truncates: three and a half hours
    // behind UTC gives -210, printed as -03:30.
    const long long minutes = (difference + (difference >= 0 ? 300000000 : -300000000)) / 600000000;
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %c%02lld:%02lld", local.wYear, local.wMonth,
                  local.wDay, local.wHour, local.wMinute, local.wSecond, minutes < 0 ? '-' : '+', std::llabs(minutes) / 60,
                  std::llabs(minutes) % 60);
    return text;
}

void RunLog::add(const std::wstring& event)
{
    // one event, one line: no name in it can end the line or start another
    const std::string line = local_time_stamp() + " " + wide_to_utf8(escape_controls(event));
    // The line is built before locking, so threads wait only for the append.
    const std::lock_guard<std::mutex> guard(mutex_);
    lines_.push_back(line + "\n");
}

std::string RunLog::text() const
{
    const std::lock_guard<std::mutex> guard(mutex_);
    std::string text;
    for (const std::string& line : lines_) text += line;
    return text;
}

void RunLog::add_backup_folder(const std::wstring& folder)
{
    const std::lock_guard<std::mutex> guard(mutex_);
    if (std::find(backup_folders_.begin(), backup_folders_.end(), folder) == backup_folders_.end())
        backup_folders_.push_back(folder);
}

std::vector<std::wstring> RunLog::backup_folders() const
{
    const std::lock_guard<std::mutex> guard(mutex_);
    return backup_folders_;
}

}  // namespace kelvane
