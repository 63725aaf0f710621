#include "unity/discovery.h"

#include "foundation/text.h"

namespace kelvane {

std::vector<std::wstring> run_discover(bool)
{
    throw_operation_error(L"Эта операция ещё не встроена в программу.");
}

}  // namespace kelvane
