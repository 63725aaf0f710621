// Text conversion at the edges (UTF-8 <-> UTF-16) and the program's one failure type.
#pragma once
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvane {

// The failure type of the program's own code. Its message is the UTF-8 form of a Russian
// UTF-16 text; "Invalid UTF-8" is the one English message it carries.
struct OperationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Strict UTF-8 -> UTF-16; throws OperationError("Invalid UTF-8"). A BOM is kept as U+FEFF.
std::wstring utf8_to_wide(std::string_view text);
// UTF-16 -> UTF-8; never fails (unpaired surrogates are replaced as Windows does).
std::string wide_to_utf8(std::wstring_view text);

[[noreturn]] void throw_operation_error(const std::wstring& message);

// Display text for any caught exception (filesystem errors by code and paths).
std::wstring error_text(const std::exception& failure);

}  // namespace kelvane
