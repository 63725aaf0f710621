// A program whose embedded package list or translated resource is damaged in one way; the build
// gives it the one message that reading must end with.
#include <gtest/gtest.h>

#include "foundation/text.h"
#include "packages/package_list.h"

using namespace kelvane;

namespace {

std::wstring reading_failure()
{
    try {
        read_package_list();
    } catch (const std::exception& failure) {
        return error_text(failure);
    }
    return L"(the list was accepted)";
}

}  // namespace

// The build names each list case, so that every program reports under its own test name.
TEST(DamagedPackageList, KELVANE_LIST_CASE)
{
    const std::wstring expected = utf8_to_wide(KELVANE_EXPECTED_MESSAGE);
    EXPECT_EQ(reading_failure(), expected);
    EXPECT_EQ(reading_failure(), expected);
}
