#include "install/catalogue.h"

namespace kelvane {

namespace {

// What the reader has seen of the current entry.
struct PoEntry {
    bool fuzzy = false;
    bool has_msgid = false;
    bool msgid_empty = true;
    bool has_msgstr = false;
    bool translated = false;  // some msgstr (or plural form) holds text
};

enum class PoField { none, msgid, other_id, msgstr };

std::string_view trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Whether the quoted PO string of the line (from its first double quote on) has at least one
// character between its quotes.
bool has_text(std::string_view line)
{
    const std::size_t quote = line.find('"');
    return quote != std::string_view::npos && line.size() - quote > 2;
}

bool has_fuzzy_flag(std::string_view flags)
{
    while (!flags.empty()) {
        const std::size_t comma = flags.find(',');
        if (trim(flags.substr(0, comma)) == "fuzzy") return true;
        if (comma == std::string_view::npos) break;
        flags.remove_prefix(comma + 1);
    }
    return false;
}

bool is_unconfirmed(const PoEntry& entry)
{
    return entry.has_msgid && !entry.msgid_empty && (entry.fuzzy || !entry.translated);
}

}  // namespace

std::size_t count_unconfirmed_entries(std::string_view catalogue)
{
    std::size_t count = 0;
    PoEntry entry;
    PoField field = PoField::none;
    const auto finish_entry = [&] {
        if (is_unconfirmed(entry)) ++count;
        entry = PoEntry{};
        field = PoField::none;
    };
    while (!catalogue.empty()) {
        const std::size_t end = catalogue.find('\n');
        const std::string_view line = trim(catalogue.substr(0, end));
        catalogue.remove_prefix(end == std::string_view::npos ? catalogue.size() : end + 1);

        // A blank line ends an entry; so does a comment or a new msgctxt or msgid after its msgstr.
        const bool starts_entry = line.starts_with("#") || line.starts_with("msgctxt") ||
                                  (line.starts_with("msgid") && !line.starts_with("msgid_plural"));
        if (line.empty() || (starts_entry && entry.has_msgstr)) finish_entry();
        if (line.empty()) continue;
        if (line.starts_with("#")) {
            if (line.starts_with("#,") && has_fuzzy_flag(line.substr(2))) entry.fuzzy = true;
            field = PoField::none;
        } else if (line.starts_with("\"")) {
            if (field == PoField::msgid && has_text(line)) entry.msgid_empty = false;
            if (field == PoField::msgstr && has_text(line)) entry.translated = true;
        } else if (line.starts_with("msgstr")) {
            field = PoField::msgstr;
            entry.has_msgstr = true;
            if (has_text(line)) entry.translated = true;
        } else if (line.starts_with("msgid_plural") || line.starts_with("msgctxt")) {
            field = PoField::other_id;
        } else if (line.starts_with("msgid")) {
            field = PoField::msgid;
            entry.has_msgid = true;
            entry.msgid_empty = !has_text(line);
        }
    }
    finish_entry();
    return count;
}

}  // namespace kelvane
