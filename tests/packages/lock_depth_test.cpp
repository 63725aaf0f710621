// What the program keeps of a lock file, and a lock file nested far too deep.
#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "packages/project_packages.h"
#include "project_fixtures.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

const std::wstring lock_unreadable = L"Не удалось прочитать зависимости в packages-lock.json.";

// The dependencies value 100,000 levels deep.
std::string deep_lock() { return "{\"dependencies\": {\"com.unity.burst\": " + std::string(100000, '[') + std::string(100000, ']') + "}}"; }

}  // namespace

TEST(LockFile, OnlyTheFieldsThatAreReadAreKept)
{
    Folders folders(tests::test_context());
    tests::TempFolder project;
    tests::write_file(project / L"Packages\\packages-lock.json", R"({
  "dependencies": {
    "com.unity.burst": {"version": "1.8.29", "depth": 0, "source": "registry",
                        "dependencies": {"com.unity.mathematics": "1.2.6"}, "url": "https://packages.unity.com"},
    "com.unity.timeline": {"version": {"major": 1}, "source": ["registry"]},
    "com.unity.ugui": {"depth": 1},
    "com.unity.other": [1, [2, [3]]],
    "com.unity.text": "1.0.0"
  },
  "hash": "f00d"
})");
    EXPECT_EQ(read_lock_dependencies(folders, project.path()).dump(),
              R"({"com.unity.burst":{"source":"registry","version":"1.8.29"},)"
              R"("com.unity.other":[],"com.unity.text":"","com.unity.timeline":{"source":[],"version":{}},)"
              R"("com.unity.ugui":{}})");
}

TEST(LockFile, HundredThousandLevelsFailWithTheLockMessage)
{
    Folders folders(tests::test_context());
    tests::TempFolder project;
    tests::write_file(project / L"Packages\\packages-lock.json", deep_lock());
    EXPECT_EQ(tests::failure_text([&] { read_lock_dependencies(folders, project.path()); }), lock_unreadable);
}

TEST(KelvaneExeInspectPackages, HundredThousandLevelsGiveTheReportAndExitCodeOne)
{
    tests::TempFolder project;
    tests::TempFolder output;
    tests::make_project(project.path());
    tests::write_file(project / L"Packages\\packages-lock.json", deep_lock());
    const std::wstring report = output / L"r.txt";
    const std::wstring exe = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
    EXPECT_EQ(tests::run_process(exe, L"Kelvane.exe --inspect-packages --quiet --path \"" + project.path() +
                                          L"\" --report \"" + report + L"\""),
              1);
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(lock_unreadable) + "\n");
}
