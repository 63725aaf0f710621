// GUIDs in registry form ("{8-4-4-4-12}", upper case), as StringFromGUID2 writes them.
#pragma once
#include <string>

namespace kelvane {

// Fills buffer with size random bytes; whether it could.
using RandomBytes = bool (*)(void* buffer, unsigned long size);

// The system's generator (RtlGenRandom): no library beyond advapi32, which the program loads anyway.
bool system_random_bytes(void* buffer, unsigned long size);

// A new random GUID (version 4, its variant bits set) made from the bytes of random; throws
// failure_message when random gives none. Tests give random a generator of their own.
std::wstring new_guid_text(const std::wstring& failure_message, RandomBytes random = system_random_bytes);
// Whether text is a GUID in that form.
bool is_guid_text(const std::wstring& text);

}  // namespace kelvane
