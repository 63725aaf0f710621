#include "foundation/guid.h"

#include <windows.h>
#include <objbase.h>

#include "foundation/text.h"

namespace kelvane {

std::wstring new_guid_text(const std::wstring& failure_message)
{
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) throw_operation_error(failure_message);
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, 40) == 0) throw_operation_error(failure_message);
    return text;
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
