// The project's lock file, the places where a package lies and the comparison of a package
// folder with its record of the demo list.
#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "packages/package_list.h"
#include "packages/project_fixtures.h"
#include "packages/project_packages.h"
#include "support/test_support.h"

using namespace kelvane;
using tests::failure_text;

namespace {

PackageRecord burst_record()
{
    return PackageRecord{"com.unity.burst", "1.8.29", "6bb9aca3ef38a1b2c3d4e5f60718293a4b5c6d7e",
                         std::string(64, '0'), {}};
}

const std::wstring lock_unreadable = messages::lock_dependencies_unreadable;

}  // namespace

TEST(LockFile, MissingLockFileGivesNullThatMatchesNothing)
{
    Folders folders(tests::test_context());
    tests::TempFolder project;
    tests::make_project(project.path());
    const nlohmann::json dependencies = read_lock_dependencies(folders, project.path());
    EXPECT_TRUE(dependencies.is_null());
    EXPECT_FALSE(lock_lists_package(dependencies, burst_record()));
    EXPECT_FALSE(lock_entry_matches(dependencies, burst_record()));
}

TEST(LockFile, ShapesAndSyntaxErrors)
{
    Folders folders(tests::test_context());
    // the syntax error at its line and column in the lock file of the project
    const auto syntax = [](int line, int column) {
        return [=](const std::wstring& lock) {
            return messages::json_syntax_error + lock + messages::json_line + std::to_wstring(line) +
                   messages::json_column + std::to_wstring(column) + L".";
        };
    };
    const auto shape = [](const std::wstring&) { return lock_unreadable; };
    const struct {
        std::string content;
        std::function<std::wstring(const std::wstring&)> failure;  // given the lock file's path
    } cases[] = {
        {"[]", shape},
        {"{}", shape},
        {"{\"dependencies\": []}", shape},
        {"{\"dependencies\": null}", shape},
        {"\"dependencies\"", shape},
        {"{\"dependencies\": {}", syntax(1, 20)},
        {"{ // note\n\"dependencies\": {} }", syntax(1, 3)},
        {"", [](const std::wstring& lock) { return messages::json_empty + lock; }},
        {std::string("\xff\xfe{\0}\0", 6), [](const std::wstring& lock) { return messages::json_utf16 + lock; }},
        {"{\"dependencies\": {\n  \"com.unity.burst\": {\"version\": \"1.8.29\",}\n}}", syntax(2, 43)},
    };
    for (const auto& c : cases) {
        tests::TempFolder project;
        tests::write_file(project / L"Packages\\packages-lock.json", c.content);
        EXPECT_EQ(failure_text([&] { read_lock_dependencies(folders, project.path()); }),
                  c.failure(project / L"Packages\\packages-lock.json"))
            << c.content;
    }
}

TEST(LockFile, EntriesMatchOnlyRegistryOrBuiltinAtTheListedVersion)
{
    Folders folders(tests::test_context());
    const std::wstring missing_version = messages::lock_field_missing + std::wstring(L"\"version\" — com.unity.burst");
    const struct {
        std::string entry;  // the value of "com.unity.burst"
        bool matches;
        std::wstring failure;
    } cases[] = {
        {R"({"version": "1.8.29", "source": "registry", "depth": 0})", true, L""},
        {R"({"version": "1.8.29", "source": "builtin"})", true, L""},
        {R"({"version": "1.8.29", "source": "embedded"})", false, L""},
        {R"({"version": "1.8.29", "source": "Registry"})", false, L""},
        {R"({"version": "1.8.28", "source": "registry"})", false, L""},
        {R"({"version": 1.8, "source": "registry"})", false, L""},
        {R"({"source": "git"})", false, L""},
        {R"({"source": "registry"})", false, missing_version},
        {R"({"source": "builtin"})", false, missing_version},
        {R"({"version": "1.8.29"})", false, messages::lock_field_missing + std::wstring(L"\"source\" — com.unity.burst")},
        {R"({"version": "1.8.29", "source": 1})", false,
         messages::lock_field_not_text + std::wstring(L"\"source\" — com.unity.burst")},
        {R"({"version": "1.8.29", "source": null})", false,
         messages::lock_field_not_text + std::wstring(L"\"source\" — com.unity.burst")},
        {R"(["registry", "1.8.29"])", false, messages::lock_entry_not_object + std::wstring(L"com.unity.burst")},
        {R"("1.8.29")", false, messages::lock_entry_not_object + std::wstring(L"com.unity.burst")},
    };
    for (const auto& c : cases) {
        tests::TempFolder project;
        tests::write_file(project / L"Packages\\packages-lock.json",
                          "{\"dependencies\": {\"com.unity.other\": {\"source\": \"registry\", \"version\": \"1.8.29\"},"
                          " \"com.unity.burst\": " + c.entry + "}}");
        const nlohmann::json dependencies = read_lock_dependencies(folders, project.path());
        EXPECT_TRUE(lock_lists_package(dependencies, burst_record())) << c.entry;
        if (c.failure.empty())
            EXPECT_EQ(lock_entry_matches(dependencies, burst_record()), c.matches) << c.entry;
        else
            EXPECT_EQ(failure_text([&] { lock_entry_matches(dependencies, burst_record()); }), c.failure) << c.entry;
    }
}

TEST(LockFile, EmptyDependenciesListNothing)
{
    Folders folders(tests::test_context());
    tests::TempFolder project;
    tests::write_file(project / L"Packages\\packages-lock.json", "{\"dependencies\": {}}");
    const nlohmann::json dependencies = read_lock_dependencies(folders, project.path());
    EXPECT_TRUE(dependencies.is_object());
    EXPECT_FALSE(lock_lists_package(dependencies, burst_record()));
    EXPECT_FALSE(lock_entry_matches(dependencies, burst_record()));
}

TEST(LockFile, LockFileThroughDirectoryLinkIsRefused)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::write_file(temp / L"elsewhere\\packages-lock.json", "{\"dependencies\": {}}");
    tests::make_folder(temp / L"project");
    tests::make_directory_link(temp / L"elsewhere", temp / L"project\\Packages");
    EXPECT_EQ(failure_text([&] { read_lock_dependencies(folders, temp / L"project"); }),
              messages::path_through_link + (temp / L"project\\Packages"));
}

TEST(PackageFolders, NamesOfTheThreePlaces)
{
    EXPECT_EQ(embedded_package_folder(L"C:\\p", burst_record()), L"C:\\p\\Packages\\com.unity.burst");
    EXPECT_EQ(package_cache_folder(L"C:\\p", burst_record()),
              L"C:\\p\\Library\\PackageCache\\com.unity.burst@6bb9aca3ef38");
    PackageRecord short_fingerprint = burst_record();
    short_fingerprint.cache_fingerprint = "6bb9";
    EXPECT_EQ(package_cache_folder(L"C:\\p\\", short_fingerprint), L"C:\\p\\Library\\PackageCache\\com.unity.burst@6bb9");
    EXPECT_EQ(builtin_package_folder(L"C:\\Unity\\Editor", burst_record()),
              L"C:\\Unity\\Editor\\Data/Resources/PackageManager/BuiltInPackages\\com.unity.burst");
    EXPECT_EQ(package_file_path(L"C:\\p", L"Editor//UI\\\\a/b.cs"), L"C:\\p\\Editor\\UI\\a\\b.cs");
}

TEST(FileStateDigest, AbsentFileFolderAndLink)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::write_file(temp / L"a.txt", "x");
    tests::make_folder(temp / L"folder");
    tests::make_directory_link(temp / L"folder", temp / L"link");
    EXPECT_EQ(file_state_digest(folders, temp / L"a.txt"), "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881");
    EXPECT_EQ(file_state_digest(folders, temp / L"missing\\a.txt"), "-");
    EXPECT_EQ(failure_text([&] { file_state_digest(folders, temp / L"folder"); }), messages::file_expected + (temp / L"folder"));
    EXPECT_EQ(failure_text([&] { file_state_digest(folders, temp / L"link\\a.txt"); }),
              messages::path_through_link + (temp / L"link"));
    EXPECT_EQ(failure_text([&] { file_state_digest(folders, L"a.txt"); }), messages::relative_path_refused);
}

TEST(ComparePackageFolder, CountsEachFileByItsState)
{
    Folders folders(tests::test_context());
    const PackageList list = read_package_list();
    const PackageRecord& burst = list[0];  // BurstInspectorWindow.cs, BurstLocalizationRu.cs (added), BurstMenu.cs
    tests::TempFolder folder;

    tests::place_demo_package(L"com.unity.burst", folder.path(), false);
    PackageFolderState state = compare_package_folder(folders, burst, folder.path());
    EXPECT_TRUE(state.package_json_matches);
    EXPECT_EQ(state.translated_count, 0u);
    EXPECT_EQ(state.pending_count, 3u);
    EXPECT_TRUE(state.changed_files.empty());

    for (const wchar_t* translated : {L"Editor\\BurstLocalizationRu.cs", L"Editor\\BurstMenu.cs"})
        tests::write_file(folder / translated,
                          tests::read_file(tests::demo_translated_package(L"com.unity.burst") + L"\\" + translated));
    tests::write_file(folder / L"Editor\\BurstInspectorWindow.cs", "edited by the user");
    state = compare_package_folder(folders, burst, folder.path());
    EXPECT_EQ(state.translated_count, 2u);
    EXPECT_EQ(state.pending_count, 0u);
    EXPECT_EQ(state.changed_files, std::vector<std::wstring>{L"Editor/BurstInspectorWindow.cs"});
}

TEST(ComparePackageFolder, AbsentFileIsPendingOnlyWhereAbsenceIsAccepted)
{
    Folders folders(tests::test_context());
    const PackageRecord burst = read_package_list()[0];
    tests::TempFolder folder;
    tests::place_demo_package(L"com.unity.burst", folder.path(), false);
    DeleteFileW(long_path(folder / L"Editor\\BurstMenu.cs").c_str());
    const PackageFolderState state = compare_package_folder(folders, burst, folder.path());
    EXPECT_EQ(state.translated_count, 0u);
    EXPECT_EQ(state.pending_count, 2u);
    EXPECT_EQ(state.changed_files, std::vector<std::wstring>{L"Editor/BurstMenu.cs"});
}

TEST(ComparePackageFolder, OtherPackageJsonStopsBeforeAnyPackageFileIsRead)
{
    Folders folders(tests::test_context());
    const PackageRecord burst = read_package_list()[0];
    for (const char* package_json : {static_cast<const char*>(nullptr), "{ \"name\": \"com.unity.burst\" }"}) {
        tests::TempFolder folder;
        // A folder where a package file is expected would fail the comparison if it were read.
        tests::make_folder(folder / L"Editor\\BurstMenu.cs");
        if (package_json != nullptr) tests::write_file(folder / L"package.json", package_json);
        const PackageFolderState state = compare_package_folder(folders, burst, folder.path());
        EXPECT_FALSE(state.package_json_matches);
        EXPECT_EQ(state.translated_count, 0u);
        EXPECT_EQ(state.pending_count, 0u);
        EXPECT_TRUE(state.changed_files.empty());
    }
}

TEST(ComparePackageFolder, FolderWhereAPackageFileIsExpectedFails)
{
    Folders folders(tests::test_context());
    const PackageRecord burst = read_package_list()[0];
    tests::TempFolder folder;
    tests::place_demo_package(L"com.unity.burst", folder.path(), false);
    tests::make_folder(folder / L"Editor\\BurstLocalizationRu.cs");
    EXPECT_EQ(failure_text([&] { compare_package_folder(folders, burst, folder.path()); }),
              messages::file_expected + (folder / L"Editor\\BurstLocalizationRu.cs"));
}
