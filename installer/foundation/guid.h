// GUIDs in registry form ("{8-4-4-4-12}", upper case), as StringFromGUID2 writes them.
#pragma once
#include <string>

namespace kelvane {

// A new GUID; throws failure_message on failure.
std::wstring new_guid_text(const std::wstring& failure_message);
// Whether text is a GUID in that form.
bool is_guid_text(const std::wstring& text);

}  // namespace kelvane
