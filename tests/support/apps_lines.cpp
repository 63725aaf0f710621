#include "support/apps_lines.h"

#include "foundation/messages.h"
#include "foundation/text.h"
#include "install/apps_entry.h"

namespace kelvane::tests {

std::wstring apps_entry_written_line(bool machine_wide)
{
    return messages::apps_entry_written + kept_program_path(machine_wide);
}

std::wstring without_kept_program_removal(std::wstring text)
{
    for (const wchar_t* line : {messages::kept_program_removed, messages::kept_program_removed_after_exit})
        for (const bool machine_wide : {true, false}) {
            const std::wstring removed = line + kept_program_path(machine_wide);
            for (std::size_t at = text.find(removed); at != std::wstring::npos; at = text.find(removed))
                text.erase(at, removed.size());
        }
    return text;
}

std::string without_kept_program_removal(const std::string& text)
{
    return wide_to_utf8(without_kept_program_removal(utf8_to_wide(text)));
}

}  // namespace kelvane::tests
