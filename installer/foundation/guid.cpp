#include "foundation/guid.h"

#include <windows.h>
#include <ntsecapi.h>

#include "foundation/text.h"

namespace kelvane {

bool system_random_bytes(void* buffer, unsigned long size) { return RtlGenRandom(buffer, size) != FALSE; }

std::wstring new_guid_text(const std::wstring& failure_message, RandomBytes random)
{
    unsigned char bytes[16] = {};
    if (!random(bytes, sizeof bytes)) throw_operation_error(failure_message);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the variant of RFC 4122
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text = L"{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += L'-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text + L"}";
}

bool is_guid_text(const std::wstring& text)
{
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const wchar_t c = text[i];
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
    }
    return true;
}

}  // namespace kelvane
