#include "install/transaction.h"

#include "foundation/text.h"

namespace kelvane {

InstallSettings& install_settings()
{
    static InstallSettings settings;
    return settings;
}

std::wstring run_install(const std::wstring&, const std::wstring&, std::wstring&)
{
    throw_operation_error(L"Эта операция ещё не встроена в программу.");
}

}  // namespace kelvane
