// JSON texts read with a nesting limit. The library parses without recursion, but copies,
// compares and prints its values recursively: a file nested tens of thousands of levels deep
// would exhaust the stack long after it was parsed.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/bytes.h"

namespace kelvane {

// Far deeper than any JSON file of a Unity project nests its arrays and objects.
inline constexpr int max_json_depth = 256;

// The bytes of `file` parsed by the library (comments are not accepted). A text in UTF-16 (as
// Notepad's "Unicode" saves it) fails with json_utf16 + file, one of white space alone with
// json_empty + file. A syntax error is
// "Ошибка синтаксиса JSON: <file>\nСтрока: <line>, столбец: <column>." (both counted from 1, the
// column in characters), any other failure of the library "Повреждён файл JSON: <file>": the
// library's own English texts never reach the user. An array or object nested deeper than
// max_json_depth stops the parser where it starts and fails with `too_deep`, the caller's message
// for its file.
nlohmann::json parse_json_with_depth_limit(const Bytes& content, const std::wstring& file, const std::wstring& too_deep);

}  // namespace kelvane
