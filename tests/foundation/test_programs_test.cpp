// The test programs' own start of Linux tools (ln, rm, truncate, mkdir): it must leave every handle
// of the test process as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/test_support.h"

namespace kelvane::tests {
namespace {

// Wine gives no process for a Linux program and leaves the thread handle it reports undefined:
// the start reports both as null, so that nothing closes or waits on a handle it does not own.
TEST(TestPrograms, ALinuxProgramStartedGivesNoHandlesToClose)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_EQ(create_process(L"Z:\\bin\\true", L"true", FALSE, 0, nullptr, startup, process), ERROR_SUCCESS);
    EXPECT_EQ(process.hProcess, nullptr);
    EXPECT_EQ(process.hThread, nullptr);
}

}  // namespace
}  // namespace kelvane::tests
