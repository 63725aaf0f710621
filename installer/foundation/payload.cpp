#include "foundation/payload.h"

#include <windows.h>

#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

std::string_view payload_view(std::uint16_t id)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (resource == nullptr) throw_operation_error(messages::payload_damaged);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    if (data == nullptr || size == 0) throw_operation_error(messages::payload_empty);
    return std::string_view(static_cast<const char*>(data), size);
}

Bytes load_payload(std::uint16_t id)
{
    const std::string_view bytes = payload_view(id);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace kelvane
