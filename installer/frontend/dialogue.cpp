#include "frontend/dialogue.h"

#include <windows.h>

#include "foundation/payload.h"
#include "foundation/text.h"
#include "frontend/shell.h"

namespace kelvane {

void show_instructions()
{
    const Bytes text = load_payload(instructions_resource);
    show_message(utf8_to_wide(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())),
                 MB_OK | MB_ICONINFORMATION);
}

DialogueResult run_dialogue(RunOptions&)
{
    throw_operation_error(L"Диалог установки пока недоступен. Используйте параметры командной строки.");
}

}  // namespace kelvane
