/*
 * Parses and rebuilds Windows paths purely as strings and keeps no state between calls.
 * root_name_length decides where a root ends; the absolute, drive-relative and root-relative tests
 * and the normal form rest on its answer, while parent_path uses a wider root that includes the
 * drive or share of a long form. Functions that compare with literal prefixes first turn the text
 * into backslashes. split_path and the two throw functions report their failures as exceptions.
 */
#include "foundation/paths.h"

#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// ASCII letters only: a letter of another alphabet before a colon does not make a drive.
bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool is_drive(const std::wstring& text) { return text.size() == 2 && is_drive_letter(text[0]) && text[1] == L':'; }

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool starts_with(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// Length of the root name: "C:" (2), "\\?" "\\." "\??" followed by a separator (3),
// "\\server" (up to the next separator); 0 when there is none.
size_t root_name_length(const std::wstring& p)
{
    // "C:folder" gives 2 as well; whether a separator follows is for is_absolute_path to decide.
    if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == L':') return 2;
    if (p.size() >= 4 && is_separator(p[0]) &&
        ((is_separator(p[1]) && (p[2] == L'?' || p[2] == L'.')) || (p[1] == L'?' && p[2] == L'?')) &&
        is_separator(p[3]))
        return 3;
    // "\\server\share" gives 8: the share is not part of the root name. A third separator in a row
    // means there is no server name, hence no root.
    if (p.size() >= 3 && is_separator(p[0]) && is_separator(p[1]) && !is_separator(p[2])) {
        size_t end = 2;
        while (end < p.size() && !is_separator(p[end])) ++end;
        return end;
    }
    return 0;
}

// The root that parent_path keeps: in a long form, with the drive ("\\?\C:") or the server and
// share ("\\?\UNC\server\share") after the prefix.
size_t parent_root_length(const std::wstring& p)
{
    const size_t root_length = root_name_length(p);
    if (root_length != 3 || p[2] != L'?') return root_length;
    // With 6 kept, the parent of "\\?\C:\a" is "\\?\C:\" and not the bare prefix.
    if (p.size() >= 6 && is_drive_letter(p[4]) && p[5] == L':') return 6;
    if (p.size() >= 8 && (p.compare(4, 4, L"UNC\\") == 0 || p.compare(4, 4, L"unc\\") == 0)) {
        size_t end = 8;
        // The first pass crosses the server name and one separator, the second the share name:
        // "\\?\UNC\srv\data\x" ends at 8 + 3 + 1 + 4 = 16.
        for (int part = 0; part < 2; ++part) {
            while (end < p.size() && !is_separator(p[end])) ++end;
            if (part == 0 && end < p.size()) ++end;
        }
        return end;
    }
    return root_length;
}

// Empty pieces are dropped, so "\a\\b\" gives "a" and "b". Only backslashes divide; callers
// convert '/' beforehand.
std::vector<std::wstring> split_components(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::wstring with_backslashes(std::wstring text)
{
    for (auto& c : text)
        if (c == L'/') c = L'\\';
    return text;
}

bool is_absolute_path(const std::wstring& path)
{
    const size_t root_length = root_name_length(path);
    if (root_length == 0) return false;
    // A drive needs a separator after its colon: "C:\x" is absolute, "C:x" and "C:" are not.
    if (root_length == 2 && path[1] == L':') return path.size() > 2 && is_separator(path[2]);
    return true;
}

bool is_long_form(const std::wstring& path)
{
    return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == L'?' &&
           is_separator(path[3]);
}

bool is_drive_relative(const std::wstring& path) { return root_name_length(path) == 2 && !is_absolute_path(path); }

bool is_root_relative(const std::wstring& path) { return !path.empty() && is_separator(path[0]) && root_name_length(path) == 0; }

bool is_drive_path(const std::wstring& path)
{
    return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == L':' && (path.size() == 2 || is_separator(path[2]));
}

bool is_unc_path(const std::wstring& path) { return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]); }

std::wstring lexically_normal_path(const std::wstring& full)
{
    const size_t root_length = root_name_length(full);
    std::wstring result = with_backslashes(full.substr(0, root_length));
    size_t position = root_length;
    bool has_root_directory = false;
    // Remembered apart from the root name, so that "C:a" does not turn into "C:\a".
    while (position < full.size() && is_separator(full[position])) {
        has_root_directory = true;
        ++position;
    }
    std::vector<std::wstring> parts;
    bool trailing_separator = false;
    while (position < full.size()) {
        size_t end = position;
        while (end < full.size() && !is_separator(full[end])) ++end;
        std::wstring part = full.substr(position, end - position);
        // Overwritten by each part, "." and ".." included, so the last one decides: "C:\a\."
        // becomes "C:\a", but "C:\a\.\" becomes "C:\a\".
        trailing_separator = end < full.size();
        while (end < full.size() && is_separator(full[end])) ++end;
        position = end;
        if (part == L".") continue;
        if (part == L"..") {
            // Under a root directory a ".." with nothing left to remove disappears: "C:\..\a"
            // becomes "C:\a". Without one it has to stay: "a\..\..\b" becomes "..\b".
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (!has_root_directory)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    if (has_root_directory) result += L'\\';
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += L'\\';
        result += parts[i];
    }
    // With no parts left the root's own separator already ends the text; a second would make
    // "C:\\".
    if (trailing_separator && !parts.empty()) result += L'\\';
    return result;
}

std::wstring long_path(const std::wstring& path)
{
    // Windows takes a path behind "\\?\" as written and does not convert '/', so the slashes are
    // changed before the prefix goes on.
    const std::wstring text = with_backslashes(path);
    // Tested before the network form, which also begins with two backslashes; otherwise a long
    // form would get a second prefix.
    if (starts_with(text, L"\\\\?\\")) return text;
    if (starts_with(text, L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
    if (is_absolute_path(path)) return L"\\\\?\\" + text;
    return path;
}

std::wstring display_path(const std::wstring& path)
{
    const std::wstring text = with_backslashes(path);
    if (starts_with(text, L"\\\\?\\UNC\\")) return L"\\\\" + text.substr(8);
    // Only a drive path can do without the prefix. A volume named in another way keeps it and
    // comes back as given.
    if (starts_with(text, L"\\\\?\\") && is_drive_path(text.substr(4))) return text.substr(4);
    return path;
}

// Each branch cuts off its prefix, takes the volume from the first component or two and leaves the
// rest. "." and ".." are not resolved and stay as components, so a caller that wants them gone
// normalises the path first.
SplitPath split_path(const std::wstring& path)
{
    if (!is_absolute_path(path)) throw_operation_error(messages::relative_path_refused);
    const std::wstring text = with_backslashes(path);
    SplitPath split;
    std::vector<std::wstring> parts;
    if (starts_with(text, L"\\\\?\\UNC\\") || starts_with(text, L"\\??\\UNC\\")) {
        parts = split_components(text.substr(8));
        // A network volume is server and share together; a server alone has no root to open.
        if (parts.size() < 2) throw_operation_error(messages::relative_path_refused);
        split.volume = L"\\\\?\\UNC\\" + parts[0] + L"\\" + parts[1] + L"\\";
        split.volume_display = split.volume;
        parts.erase(parts.begin(), parts.begin() + 2);
    } else if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\") || starts_with(text, L"\\??\\")) {
        parts = split_components(text.substr(4));
        if (parts.empty()) throw_operation_error(messages::relative_path_refused);
        split.volume = L"\\\\?\\" + parts[0] + L"\\";
        split.volume_display =
            is_drive(parts[0]) && text[2] == L'?' ? parts[0] + L"\\" : text.substr(0, 4) + parts[0] + L"\\";
        parts.erase(parts.begin());
    } else if (starts_with(text, L"\\\\")) {
        // "\\srv\data\a" gives the volume "\\?\UNC\srv\data\", the display form "\\srv\data\" and
        // the component "a".
        parts = split_components(text.substr(2));
        if (parts.size() < 2) throw_operation_error(messages::relative_path_refused);
        split.volume = L"\\\\?\\UNC\\" + parts[0] + L"\\" + parts[1] + L"\\";
        split.volume_display = L"\\\\" + parts[0] + L"\\" + parts[1] + L"\\";
        parts.erase(parts.begin(), parts.begin() + 2);
    } else {
        // Only a drive path gets here, since the other absolute forms start with a prefix handled
        // above; its first two characters are the drive.
        parts = split_components(text.substr(2));
        split.volume = L"\\\\?\\" + text.substr(0, 2) + L"\\";
        split.volume_display = text.substr(0, 2) + L"\\";
    }
    split.components = std::move(parts);
    return split;
}

// Joins text only: an absolute `part` does not replace the base.
std::wstring append_path(const std::wstring& base, const std::wstring& part)
{
    if (base.empty()) return part;
    if (is_separator(base.back())) return base + part;
    return base + L'\\' + part;
}

// A root is its own parent: "C:\" gives "C:\". A loop that climbs with this function must stop
// once the result no longer changes.
std::wstring parent_path(const std::wstring& path)
{
    std::wstring trimmed = path;
    const size_t root_length = parent_root_length(trimmed);
    while (trimmed.size() > root_length + 1 && is_separator(trimmed.back())) trimmed.pop_back();
    size_t end = trimmed.size();
    while (end > root_length && !is_separator(trimmed[end - 1])) --end;
    // No separator after the root: "C:a" gives "C:", and a bare name gives an empty text.
    if (end <= root_length) return trimmed.substr(0, root_length);
    // keep the root separator ("C:\x" -> "C:\"), drop any other trailing separators
    size_t keep = end;
    while (keep > root_length + 1 && is_separator(trimmed[keep - 1])) --keep;
    // For "C:\a\b" the scan stops behind the second backslash at 5, and dropping that separator
    // leaves 4 characters, "C:\a".
    return trimmed.substr(0, keep);
}

// Roots get no special treatment: "C:\" gives "C:", and a text of separators alone gives an empty
// one.
std::wstring last_component(const std::wstring& path)
{
    std::wstring trimmed = path;
    while (!trimmed.empty() && is_separator(trimmed.back())) trimmed.pop_back();
    size_t start = trimmed.size();
    while (start > 0 && !is_separator(trimmed[start - 1])) --start;
    return trimmed.substr(start);
}

std::wstring quote_argument(const std::wstring& text)
{
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character shows whether they stand before a quote.
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // One backslash before a quote becomes three: two stand for itself, the third escapes
            // the quote.
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

void throw_filesystem_error(const char* operation, const std::wstring& path, unsigned long code)
{
    throw_filesystem_error(operation, path, L"", code);
}

void throw_filesystem_error(const char* operation, const std::wstring& path1, const std::wstring& path2,
                            unsigned long code)
{
    // The cast to int prints codes above 0x7FFFFFFF as negative numbers: 0x80070005 appears as
    // -2147024891.
    const std::wstring text = messages::windows_file_system_error + std::to_wstring(static_cast<int>(code)) + L") " +
                              display_path(path1) + L" " + display_path(path2);
    // The numeric code and the operation's name travel beside the text, so a handler need not
    // parse the message.
    throw OperationError(wide_to_utf8(text), code, operation);
}

}  // namespace kelvane
