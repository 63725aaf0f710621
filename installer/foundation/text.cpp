/*
 * Converts text between UTF-8 and UTF-16, makes it fit for one-line display, and raises and reads
 * the program's errors. Messages are thrown as UTF-8 because std::exception carries narrow text,
 * and error_text turns them back for display. The conversions call Windows twice, first for the
 * length and then for the content. Decoding UTF-8 is strict and throws, whereas encoding replaces
 * what it cannot represent.
 */
#include "foundation/text.h"

#include <windows.h>

#include <cwchar>
#include <new>

#include "foundation/messages.h"

namespace kelvane {

namespace {

std::wstring ansi_to_wide(const char* text)
{
    // With -1 as the length the count includes the terminating null, so 1 means empty text and 0 a
    // failure; the null is cut off again below.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, result.data(), length);
    result.resize(static_cast<size_t>(length) - 1);
    return result;
}

// Surrogate halves are not in these ranges, so characters outside the basic plane pass through
// unchanged.
bool is_control(wchar_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; }

std::wstring escaped(std::wstring_view text, bool keep_line_feeds)
{
    std::wstring result;
    result.reserve(text.size());
    for (const wchar_t c : text) {
        if (!is_control(c) || (keep_line_feeds && c == L'\n')) {
            result += c;
            continue;
        }
        // The longest form, such as <U+2028>, takes 8 characters and a null.
        wchar_t code[12];
        swprintf(code, 12, L"<U+%04X>", static_cast<unsigned>(c));
        result += code;
    }
    return result;
}

}  // namespace

std::wstring escape_controls(std::wstring_view text) { return escaped(text, false); }

std::wstring escape_controls_within_lines(std::wstring_view text) { return escaped(text, true); }

void throw_operation_error(const std::wstring& message) { throw OperationError(wide_to_utf8(message)); }

void throw_operation_error(const std::wstring& message, unsigned long windows_error)
{
    throw OperationError(wide_to_utf8(message), windows_error);
}

unsigned long windows_error_of(const std::exception& failure)
{
    // An exception of another type gives 0, the same answer as an OperationError without a code.
    const auto* error = dynamic_cast<const OperationError*>(&failure);
    return error != nullptr ? error->windows_error : 0;
}

std::wstring error_text(const std::exception& failure)
{
    // the library's own text ("std::bad_alloc") is no message for the user
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return messages::out_of_memory;
    const char* message = failure.what();
    try {
        // Strict decoding doubles as the test for the encoding: text from the system or a library
        // may be in the ANSI code page, and it is decoded that way only when it is not valid
        // UTF-8.
        return utf8_to_wide(message);
    } catch (const OperationError&) {
        std::wstring decoded = ansi_to_wide(message);
        if (decoded.empty()) return messages::windows_error;
        return decoded;
    }
}

std::wstring utf8_to_wide(std::string_view text)
{
    // Windows treats a length of 0 as an error, so without this line empty text would be reported
    // as invalid UTF-8.
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length == 0) throw OperationError("Invalid UTF-8");
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        result.data(), length);
    return result;
}

bool is_utf8(std::string_view text)
{
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                               nullptr, 0) != 0;
}

std::string wide_to_utf8(std::wstring_view text)
{
    if (text.empty()) return {};
    // Flag 0 lets unpaired surrogates be replaced; WC_ERR_INVALID_CHARS would make the call fail
    // on them.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                        nullptr, nullptr);
    return result;
}

std::wstring lower_case(const std::wstring& text)
{
    if (text.empty()) return text;
    std::wstring lower(text.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(),
                                     static_cast<int>(text.size()), lower.data(), static_cast<int>(lower.size()),
                                     nullptr, nullptr, 0);
    if (length <= 0) throw_operation_error(messages::windows_error);
    lower.resize(static_cast<std::size_t>(length));
    return lower;
}

std::wstring bounded_text(std::wstring text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    // With a limit of 200 and a high surrogate at index 199, the cut moves to 199 and drops the
    // whole pair. The mark comes on top of the limit, so a cut text can be 201 characters long.
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;  // a pair stays whole
    text.resize(cut);
    return text + L"…";
}

}  // namespace kelvane
