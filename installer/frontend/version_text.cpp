#include "frontend/version_text.h"

#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "unity/editor.h"

namespace kelvane {

std::wstring version_text()
{
    const std::string digest = sha256_hex(catalogue_payload());
    return std::wstring(messages::version_program) + L" " + program_version + L"\n" + messages::version_unity + L" " +
           supported_editor_version + L"\n" + messages::version_catalogue_digest + utf8_to_wide(digest);
}

}  // namespace kelvane
