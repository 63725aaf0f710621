#include "packages/inspection.h"

#include "foundation/text.h"

namespace kelvane {

std::wstring run_inspect_packages(const std::wstring&)
{
    throw_operation_error(L"Эта операция ещё не встроена в программу.");
}

}  // namespace kelvane
