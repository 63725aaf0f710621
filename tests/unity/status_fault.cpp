#include "status_fault.h"

#include <windows.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane::tests {

std::wstring status_fault_folder() { return canonical_absolute_path(utf8_to_wide(KELVANE_STATUS_FAULT_DIR)); }

std::wstring status_failure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::filesystem::filesystem_error& failure) {
        EXPECT_EQ(failure.code().value(), ERROR_CANT_RESOLVE_FILENAME);
        EXPECT_EQ(std::string(failure.what()),
                  std::filesystem::filesystem_error("status", failure.path1(), failure.code()).what());
        return failure.path1().wstring();
    }
    ADD_FAILURE() << "no filesystem error";
    return {};
}

}  // namespace kelvane::tests
