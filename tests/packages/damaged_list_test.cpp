// A program whose embedded package list or translated resource is damaged in one way; the build
// gives it the one message that reading must end with.
#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "packages/inspection.h"
#include "packages/package_list.h"
#include "support/test_support.h"

using namespace kelvane;
using tests::failure_text;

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

// The inspection meets the damaged list once the project is validated and before anything it
// reads of the project's packages: a folder that is no project is refused first, and a package
// file that cannot be read (a folder named package.json) comes after the list.
TEST(DamagedPackageListInspection, KELVANE_LIST_CASE)
{
    tests::TempFolder temp;
    tests::make_folder(temp / L"Folder");
    const std::wstring project = temp / L"Project";
    tests::make_folder(append_path(project, L"Assets"));
    tests::make_folder(append_path(project, L"Packages\\com.unity.burst\\package.json"));
    tests::write_file(append_path(project, L"ProjectSettings\\ProjectVersion.txt"), "m_EditorVersion: 6000.4.4f1\n");
    EXPECT_EQ(failure_text([&] { run_inspect_packages(temp / L"Folder", tests::test_context()); }), messages::not_a_project);
    EXPECT_EQ(failure_text([&] { run_inspect_packages(project, tests::test_context()); }),
              utf8_to_wide(KELVANE_EXPECTED_MESSAGE));
}
