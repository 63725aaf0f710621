// The lines a result adds about the entry in Settings → Apps and the kept uninstaller.
#pragma once
#include <string>

namespace kelvane::tests {

// "Запись в списке приложений Windows обновлена; программа удаления: <kept program>" after a line
// feed, for the machine's entry (an elevated run, as every Wine run is) or the user's.
std::wstring apps_entry_written_line(bool machine_wide = true);

// The text without the line that says a kept program went with the last entry naming it: whether
// that happens depends on the entries other tests have in the shared prefix at that moment, so only
// the tests of the kept program, which run alone, assert it.
std::wstring without_kept_program_removal(std::wstring text);
std::string without_kept_program_removal(const std::string& text);

}  // namespace kelvane::tests
