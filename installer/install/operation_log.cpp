#include "install/operation_log.h"

#include "files/entries.h"
#include "files/reading.h"
#include "files/replace.h"
#include "foundation/messages.h"
#include "foundation/text.h"
#include "record/backup_layout.h"

namespace kelvane {

void write_run_log(const RunLog& log, const std::wstring& log_file)
{
    const std::string text = log.text();
    Folders folders;
    const std::wstring backup_folder = log.backup_folder();
    if (!backup_folder.empty()) append_to_file(folders, BackupLayout{backup_folder, L""}.log(), text);
    if (!log_file.empty()) append_to_file(folders, log_file, text);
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
        return utf8_to_wide(text.substr(start, text.find('\n', start) - start));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kelvane
