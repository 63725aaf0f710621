#include "status_fault.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "files/entries.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "support/test_context.h"

namespace kelvane::tests {

std::wstring status_fault_folder() { return canonical_absolute_path(utf8_to_wide(KELVANE_STATUS_FAULT_DIR), tests::test_context()); }

std::wstring status_failure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const OperationError& failure) {
        EXPECT_EQ(failure.windows_error, static_cast<unsigned long>(ERROR_CANT_RESOLVE_FILENAME));
        EXPECT_TRUE(is_filesystem_error(failure));
        // "Ошибка файловой системы Windows (1921) <path> "
        const std::wstring text = error_text(failure);
        const std::wstring start = messages::windows_file_system_error + std::wstring(L"1921) ");
        EXPECT_EQ(text.rfind(start, 0), 0u) << wide_to_utf8(text);
        EXPECT_EQ(text.back(), L' ');
        return text.substr(start.size(), text.size() - start.size() - 1);
    }
    ADD_FAILURE() << "no filesystem error";
    return {};
}

}  // namespace kelvane::tests
