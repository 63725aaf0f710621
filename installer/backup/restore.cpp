#include "backup/restore.h"

#include "foundation/text.h"

namespace kelvane {

void run_restore(const std::wstring&)
{
    throw_operation_error(L"Эта операция ещё не встроена в программу.");
}

}  // namespace kelvane
