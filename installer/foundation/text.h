// Text conversion at the edges (UTF-8 <-> UTF-16), the program's one failure type and the display
// text of any failure.
#pragma once
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvane {

// A failure of the program's own code or of a Windows call it made. Its message is the UTF-8 form
// of a Russian UTF-16 text ("Invalid UTF-8" is the one English message it carries); a failed
// Windows call also leaves its error code and what the program was doing ("open", "rename", ...).
struct OperationError : std::runtime_error {
    explicit OperationError(const std::string& message, unsigned long windows_error = 0, const char* operation = "")
        : std::runtime_error(message), windows_error(windows_error), operation(operation)
    {
    }
    unsigned long windows_error;
    const char* operation;
};

[[noreturn]] void throw_operation_error(const std::wstring& message);
// The message of a step that a Windows call failed, with that call's error code.
[[noreturn]] void throw_operation_error(const std::wstring& message, unsigned long windows_error);
// The Windows error code a failure carries, 0 when it carries none.
unsigned long windows_error_of(const std::exception& failure);
// Whether the failure is a Windows call's on a path (throw_filesystem_error).
inline bool is_filesystem_error(const OperationError& failure) { return failure.operation[0] != '\0'; }

// Display text for any caught exception.
std::wstring error_text(const std::exception& failure);

// Strict UTF-8 -> UTF-16; throws OperationError("Invalid UTF-8"). A BOM is kept as U+FEFF.
std::wstring utf8_to_wide(std::string_view text);
// Whether the text is strict UTF-8, as utf8_to_wide takes it.
bool is_utf8(std::string_view text);
// UTF-16 -> UTF-8; never fails (unpaired surrogates are replaced as Windows does).
std::string wide_to_utf8(std::wstring_view text);
// How much of a text read from a file (a field of a record, a version in a lock file) a message or
// a report shows: bounded_text cuts it after that many characters and marks the cut with "…".
inline constexpr std::size_t shown_text_limit = 200;
std::wstring bounded_text(std::wstring text, std::size_t limit = shown_text_limit);

// Lower case by the invariant locale.
std::wstring lower_case(const std::wstring& text);

// The text with every character that some reader takes for a line end or a control (U+0000 to
// U+001F, U+007F to U+009F, U+2028, U+2029) written as "<U+XXXX>" (a form no Windows file name can
// hold, since names exclude '<' and '>'): one line that a name cannot break or forge.
std::wstring escape_controls(std::wstring_view text);
// The same for text made of lines that end in '\n': the line feeds stay, everything else is escaped.
std::wstring escape_controls_within_lines(std::wstring_view text);

}  // namespace kelvane
