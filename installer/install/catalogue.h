// The translation catalogue (the payload file installed as Data\Localization\ru.po): how many of
// its names the translation team has not confirmed.
#pragma once
#include <cstddef>
#include <string_view>

namespace kelvane {

// The entries of a PO catalogue that are not confirmed: marked fuzzy ("#, fuzzy"), or with an
// empty translation (every msgstr[n] empty for a plural entry). The header entry (empty msgid)
// does not count, nor do obsolete entries ("#~" lines). Lines may end in CR LF.
std::size_t count_unconfirmed_entries(std::string_view catalogue);

}  // namespace kelvane
