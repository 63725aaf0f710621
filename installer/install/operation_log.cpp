/*
 * Appends a run's log text to several files and reads a build's name back out of a backup's log.
 * Both functions find that log through BackupLayout with an empty project folder.
 */
#include "install/operation_log.h"

#include <exception>
#include <vector>

#include "files/entries.h"
#include "files/reading.h"
#include "files/replace.h"
#include "foundation/messages.h"
#include "foundation/text.h"
#include "record/backup_layout.h"

namespace kelvane {

void write_run_log(const RunLog& log, const std::wstring& log_file, const OperationContext& context)
{
    const std::string text = log.text();
    std::vector<std::wstring> files;
    for (const std::wstring& backup_folder : log.backup_folders()) files.push_back(BackupLayout{backup_folder, L""}.log());
    if (!log_file.empty()) files.push_back(log_file);
    Folders folders(context);
    // The first exception is held until the loop ends, so the remaining files still get their
    // text; later ones are dropped.
    std::exception_ptr first_failure;
    for (const std::wstring& file : files) {
        try {
            append_to_file(folders, file, text);
        } catch (...) {
            if (!first_failure) first_failure = std::current_exception();
        }
    }
    if (first_failure) std::rethrow_exception(first_failure);
}

std::wstring build_of_log(Folders& folders, const std::wstring& backup_folder)
{
    const std::wstring path = BackupLayout{backup_folder, L""}.log();
    try {
        if (entry_kind(folders, path) != EntryKind::regular_file) return {};
        const std::string text(as_text(read_file_bytes(folders, path)));
        const std::string label = wide_to_utf8(messages::log_program);
        const std::size_t found = text.find(label);
        if (found == std::string::npos) return {};
        const std::size_t start = found + label.size();
        // With a label of 10 characters found at 5, start is 15, and a line feed at 20 gives 5
        // characters. Without a line feed the count is huge and substr stops at the end of the
        // text.
        return utf8_to_wide(text.substr(start, text.find('\n', start) - start));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kelvane
