// The package inspection report, from the function and from Kelvane.exe --inspect-packages.
#include <windows.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "packages/inspection.h"
#include "packages/project_fixtures.h"
#include "support/test_support.h"

using namespace kelvane;
using tests::failure_text;

namespace {

const std::wstring burst_cache = L"Library\\PackageCache\\com.unity.burst@71d418bb8445";
const std::wstring settings_cache = L"Library\\PackageCache\\com.unity.settings-manager@00a892d23dce";
const std::wstring timeline_cache = L"Library\\PackageCache\\com.unity.timeline@00a9200ed94a";

void write_lock(const tests::TempFolder& project, const std::string& dependencies)
{
    tests::write_file(project / L"Packages\\packages-lock.json", "{\n  \"dependencies\": {" + dependencies + "}\n}\n");
}

// burst untranslated in the confirmed cache, settings-manager translated in Packages (a cache copy
// beside it is not looked at), timeline in the confirmed cache with one file translated and two
// changed by the user.
void make_mixed_project(const tests::TempFolder& project)
{
    tests::make_project(project.path());
    write_lock(project, R"("com.unity.burst": {"version": "1.8.29", "depth": 0, "source": "registry"},
                "com.unity.timeline": {"version": "1.8.12", "depth": 0, "source": "builtin"})");
    tests::place_demo_package(L"com.unity.burst", project / burst_cache, false);
    tests::place_demo_package(L"com.unity.settings-manager", project / L"Packages\\com.unity.settings-manager", true);
    tests::place_demo_package(L"com.unity.settings-manager", project / settings_cache, false);
    tests::place_demo_package(L"com.unity.timeline", project / timeline_cache, true);
    tests::write_file(project / (timeline_cache + L"\\Editor\\UI\\TimelineInspectorHeader.uxml"), "<UXML/>\n");
    tests::write_file(project / (timeline_cache + L"\\Editor\\Window\\TimelineWindowStrings.cs"), "// mine\n");
}

void replace_file_by_folder(const std::wstring& path)
{
    ASSERT_TRUE(DeleteFileW(long_path(path).c_str()));
    tests::make_folder(path);
}

const std::wstring mixed_report =
    L"com.unity.burst 1.8.29 — Library/PackageCache, совпадает 0, ожидает обновления 3, отличаются 0\n"
    L"com.unity.settings-manager 2.1.1 — Packages, совпадает 2, ожидает обновления 0, отличаются 0\n"
    L"com.unity.timeline 1.8.12 — Library/PackageCache, совпадает 1, ожидает обновления 0, отличаются 2\n"
    L"    Editor/UI/TimelineInspectorHeader.uxml\n"
    L"    Editor/Window/TimelineWindowStrings.cs\n";

}  // namespace

TEST(InspectPackages, ReportsEachPlaceAndStateOfTheListedPackages)
{
    tests::TempFolder project;
    make_mixed_project(project);
    const auto before = tests::snapshot_tree(project.path());
    tests::FaultInjection changes;
    EXPECT_EQ(run_inspect_packages(project.path(), tests::test_context()), mixed_report);
    EXPECT_EQ(changes.changes(), 0);
    EXPECT_EQ(tests::snapshot_tree(project.path()), before);
}

TEST(InspectPackages, UnconfirmedCacheOtherFingerprintAndEditedPackageJson)
{
    tests::TempFolder project;
    tests::make_project(project.path());
    write_lock(project, R"("com.unity.burst": {"version": "1.8.30", "source": "registry"},
                "com.unity.settings-manager": {"version": "2.1.1", "source": "registry"},
                "com.unity.timeline": {"version": "1.8.12", "source": "registry"})");
    tests::place_demo_package(L"com.unity.burst", project / burst_cache, false);
    tests::place_demo_package(L"com.unity.settings-manager",
                              project / L"Library\\PackageCache\\com.unity.settings-manager@0123456789ab", false);
    tests::place_demo_package(L"com.unity.timeline", project / L"Packages\\com.unity.timeline", false);
    tests::write_file(project / L"Packages\\com.unity.timeline\\package.json", "{ \"name\": \"com.unity.timeline\" }\n");
    EXPECT_EQ(run_inspect_packages(project.path(), tests::test_context()),
              L"com.unity.burst 1.8.29 — в packages-lock.json: 1.8.30 из реестра пакетов; версия перевода: 1.8.29\n"
              L"com.unity.settings-manager 2.1.1 — " + std::wstring(messages::package_not_downloaded) + L"\n"
              L"com.unity.timeline 1.8.12 — Packages, отличается package.json\n");
}

TEST(InspectPackages, WithoutLockFileTheCacheIsNotConfirmed)
{
    tests::TempFolder project;
    tests::make_project(project.path());
    tests::place_demo_package(L"com.unity.burst", project / burst_cache, true);
    tests::write_file(project / settings_cache, "a file, not a package folder");
    EXPECT_EQ(run_inspect_packages(project.path(), tests::test_context()),
              L"com.unity.burst 1.8.29 — " + std::wstring(messages::package_without_lock_file) + L"\n"
              L"com.unity.settings-manager 2.1.1 — пакет с проверенным отпечатком не найден\n"
              L"com.unity.timeline 1.8.12 — пакет с проверенным отпечатком не найден\n");
}

TEST(InspectPackages, ProjectWithoutPackages)
{
    tests::TempFolder project;
    tests::make_project(project.path());
    write_lock(project, R"("com.unity.timeline": {"version": "1.8.12", "source": "builtin"})");
    EXPECT_EQ(run_inspect_packages(project.path(), tests::test_context()),
              L"com.unity.burst 1.8.29 — пакет с проверенным отпечатком не найден\n"
              L"com.unity.settings-manager 2.1.1 — пакет с проверенным отпечатком не найден\n"
              L"com.unity.timeline 1.8.12 — " + std::wstring(messages::package_builtin_in_editor) + L"\n");
}

TEST(InspectPackages, FailuresStopTheReport)
{
    tests::TempFolder temp;
    tests::copy_tree(tests::demo_original_package(L"com.unity.burst"), temp / L"elsewhere\\com.unity.burst");
    const std::wstring settings = L"Packages\\com.unity.settings-manager";
    const struct {
        const char* name;
        std::function<void(const tests::TempFolder&)> damage;
        std::wstring failure;  // after the project folder
    } cases[] = {
        {"package folder is a link",
         [&](const tests::TempFolder& p) {
             tests::make_directory_link(temp / L"elsewhere\\com.unity.burst", p / L"Packages\\com.unity.burst");
         },
         std::wstring(messages::path_through_link) + L"\\Packages\\com.unity.burst"},
        {"cache behind a link",
         [&](const tests::TempFolder& p) { tests::make_directory_link(temp / L"elsewhere", p / L"Library"); },
         std::wstring(messages::path_through_link) + L"\\Library"},
        {"folder where a package file is expected",
         [&](const tests::TempFolder& p) {
             tests::place_demo_package(L"com.unity.settings-manager", p / settings, false);
             replace_file_by_folder(p / (settings + L"\\Editor\\UserSettingsProvider.cs"));
         },
         std::wstring(messages::file_expected) + L"\\" + settings + L"\\Editor\\UserSettingsProvider.cs"},
        {"damaged lock file",
         [&](const tests::TempFolder& p) {
             tests::place_demo_package(L"com.unity.burst", p / burst_cache, false);
             write_lock(p, "\"com.unity.burst\": 1");
         },
         messages::lock_entry_not_object + std::wstring(L"com.unity.burst")},
    };
    for (const auto& c : cases) {
        tests::TempFolder project;
        tests::make_project(project.path());
        c.damage(project);
        const auto before = tests::list_tree(project.path());  // file contents cannot be read through links
        std::wstring expected = c.failure;
        const size_t cut = expected.find(L": \\");
        if (cut != std::wstring::npos) expected.insert(cut + 2, project.path());
        EXPECT_EQ(failure_text([&] { run_inspect_packages(project.path(), tests::test_context()); }), expected) << c.name;
        EXPECT_EQ(tests::list_tree(project.path()), before) << c.name;
    }
}

TEST(InspectPackages, ProjectOfAnotherEditorVersionIsRefused)
{
    tests::TempFolder project;
    tests::make_project(project.path());
    tests::write_file(project / L"ProjectSettings\\ProjectVersion.txt", "m_EditorVersion: 6000.4.3f1\n");
    EXPECT_EQ(failure_text([&] { run_inspect_packages(project.path(), tests::test_context()); }),
              std::wstring(messages::project_version_mismatch) + L"6000.4.4f1");
}

namespace {

std::wstring kelvane_exe() { return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context()); }

}  // namespace

TEST(KelvaneExeInspectPackages, WritesTheReportAndNothingElse)
{
    tests::TempFolder project;
    tests::TempFolder output;
    make_mixed_project(project);
    const auto before = tests::snapshot_tree(project.path());
    const std::wstring report = output / L"r.txt";
    EXPECT_EQ(tests::run_process(kelvane_exe(), L"Kelvane.exe --inspect-packages --quiet --path \"" + project.path() +
                                                    L"\" --report \"" + report + L"\""),
              0);
    EXPECT_EQ(tests::read_file(report), "exit_code=0\n" + wide_to_utf8(mixed_report) + "\n");
    EXPECT_EQ(tests::snapshot_tree(project.path()), before);
    EXPECT_EQ(tests::list_tree(output.path()), std::vector<std::string>{"r.txt"});
}

TEST(KelvaneExeInspectPackages, FailureEndsWithExitCodeOneAndTheMessage)
{
    tests::TempFolder project;
    tests::TempFolder output;
    tests::make_project(project.path());
    tests::place_demo_package(L"com.unity.timeline", project / timeline_cache, false);
    replace_file_by_folder(project / (timeline_cache + L"\\Editor\\Actions\\TimelineMenuItems.cs"));
    write_lock(project, R"("com.unity.timeline": {"version": "1.8.12", "source": "registry"})");
    const std::wstring report = output / L"r.txt";
    EXPECT_EQ(tests::run_process(kelvane_exe(), L"Kelvane.exe --quiet --inspect-packages --report \"" + report +
                                                    L"\" --path \"" + project.path() + L"\""),
              1);
    EXPECT_EQ(tests::read_file(report),
              "exit_code=1\n" +
                  wide_to_utf8(messages::file_expected + (project / timeline_cache) +
                               L"\\Editor\\Actions\\TimelineMenuItems.cs") +
                  "\n");
}

// What the lock file holds for each package that has no folder to compare, as Kelvane.exe reports
// it: the way on for a package Unity has not downloaded, the version and source of any other entry.
TEST(KelvaneExeInspectPackages, SaysWhatTheLockFileHoldsAndWhatToDo)
{
    const std::string long_version(300, '7');
    const struct {
        const char* name;
        std::string dependencies;
        std::vector<std::wstring> cache_folders;
        std::wstring report;
    } cases[] = {
        {"registry at the supported version, not downloaded; another version; git",
         R"("com.unity.burst": {"version": "1.8.29", "depth": 0, "source": "registry", "url": "https://packages.unity.com"},
            "com.unity.settings-manager": {"version": "2.0.9", "depth": 0, "source": "registry"},
            "com.unity.timeline": {"version": "https://github.com/example/timeline.git#v1", "depth": 0, "source": "git",
                                   "hash": "0123"})",
         {settings_cache, timeline_cache},
         L"com.unity.burst 1.8.29 — проект использует эту версию, но Unity ещё не загрузил пакет в Library/PackageCache: "
         L"откройте проект в Unity один раз\n"
         L"com.unity.settings-manager 2.1.1 — в packages-lock.json: 2.0.9 из реестра пакетов; версия перевода: 2.1.1\n"
         L"com.unity.timeline 1.8.12 — в packages-lock.json: из git; версия перевода: 1.8.12\n"},
        {"built-in at the supported version; a cache folder the lock does not list; a local folder",
         R"("com.unity.burst": {"version": "1.8.29", "source": "builtin"},
            "com.unity.timeline": {"version": "file:../../timeline", "source": "local"})",
         {settings_cache},
         L"com.unity.burst 1.8.29 — проект использует эту версию из встроенных пакетов Unity; их файлы проверяются при "
         L"установке\n"
         L"com.unity.settings-manager 2.1.1 — папка в Library/PackageCache есть, но в packages-lock.json пакета нет: "
         L"проект его не использует\n"
         L"com.unity.timeline 1.8.12 — в packages-lock.json: из локальной папки; версия перевода: 1.8.12\n"},
        {"a tarball, a folder of Packages under another name, an unknown source with a long version",
         R"("com.unity.burst": {"version": "file:burst.tgz", "source": "local-tarball"},
            "com.unity.settings-manager": {"version": "file:Settings", "source": "embedded"},
            "com.unity.timeline": {"version": ")" + long_version + R"(", "source": "mirror"})",
         {burst_cache},
         L"com.unity.burst 1.8.29 — в packages-lock.json: из локального архива; версия перевода: 1.8.29\n"
         L"com.unity.settings-manager 2.1.1 — в packages-lock.json: из папки Packages проекта; версия перевода: 2.1.1\n"
         L"com.unity.timeline 1.8.12 — в packages-lock.json: из неизвестного источника: mirror; версия перевода: "
         L"1.8.12\n"},
        {"a built-in package at another version",
         R"("com.unity.timeline": {"version": ")" + long_version + R"(", "source": "builtin"})",
         {},
         L"com.unity.burst 1.8.29 — пакет с проверенным отпечатком не найден\n"
         L"com.unity.settings-manager 2.1.1 — пакет с проверенным отпечатком не найден\n"
         L"com.unity.timeline 1.8.12 — в packages-lock.json: " + std::wstring(200, L'7') +
             L"…, встроенный пакет Unity; версия перевода: 1.8.12\n"},
    };
    for (const auto& c : cases) {
        tests::TempFolder project;
        tests::TempFolder output;
        tests::make_project(project.path());
        write_lock(project, c.dependencies);
        for (const std::wstring& cache : c.cache_folders) {
            const std::wstring name = cache.substr(cache.rfind(L'\\') + 1);
            tests::place_demo_package(name.substr(0, name.find(L'@')), project / cache, false);
        }
        const std::wstring report = output / L"r.txt";
        EXPECT_EQ(tests::run_process(kelvane_exe(), L"Kelvane.exe --inspect-packages --quiet --path \"" + project.path() +
                                                        L"\" --report \"" + report + L"\""),
                  0)
            << c.name;
        EXPECT_EQ(utf8_to_wide(tests::read_file(report)), L"exit_code=0\n" + c.report + L"\n") << c.name;
    }
}

// A lock file saved in UTF-16 and an empty one end the inspection with a message that says so and
// names the file as the user sees it.
TEST(KelvaneExeInspectPackages, Utf16AndEmptyLockFilesAreNamed)
{
    const struct {
        std::string content;
        const wchar_t* message;
    } cases[] = {
        {std::string("\xff\xfe{\0\n\0}\0", 8), messages::json_utf16},
        {std::string("{\0\n\0}\0", 6), messages::json_utf16},
        {"", messages::json_empty},
    };
    for (const auto& c : cases) {
        tests::TempFolder project;
        tests::TempFolder output;
        tests::make_project(project.path());
        tests::write_file(project / L"Packages\\packages-lock.json", c.content);
        const std::wstring report = output / L"r.txt";
        EXPECT_EQ(tests::run_process(kelvane_exe(), L"Kelvane.exe --inspect-packages --quiet --path \"" + project.path() +
                                                        L"\" --report \"" + report + L"\""),
                  1);
        EXPECT_EQ(utf8_to_wide(tests::read_file(report)),
                  L"exit_code=1\n" + std::wstring(c.message) + project.path() + L"\\Packages\\packages-lock.json\n");
    }
}
