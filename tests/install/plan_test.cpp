// The package plan on variants of the demo project: the outcome line of each package, the file
// entries and the copy requests.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>

#include "backup/manifest.h"
#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/reading.h"
#include "foundation/text.h"
#include "packages/plan.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

std::string lock_with_burst(const std::string& source, const std::string& version)
{
    return "{\"dependencies\":{\"com.unity.burst\":{\"version\":\"" + version + "\",\"source\":\"" + source + "\"}}}";
}

const std::wstring burst_cache = L"Library\\PackageCache\\com.unity.burst@71d418bb8445";
const std::wstring builtin_burst = L"Data\\Resources\\PackageManager\\BuiltInPackages\\com.unity.burst";

struct PlanResult {
    BackupManifest manifest;
    std::wstring notes;
};

PlanResult plan(const DemoLayout& demo)
{
    Folders folders(tests::test_context());
    PlanResult result;
    result.manifest.editor_folder = demo.editor_folder;
    result.manifest.project_folder = demo.project_folder;
    plan_package_translations(folders, result.manifest, read_package_list(), result.notes);
    return result;
}

void put_translated_files(const std::wstring& package_folder, const std::wstring& name)
{
    copy_tree(source_path(L"demo\\packages\\translated\\" + name), package_folder);
}

TEST(PackagePlan, OutcomeLineOfEachSituation)
{
    const std::wstring timeline = L"\ncom.unity.timeline 1.8.12 — обновлено файлов: 3";
    const std::wstring settings = L"\ncom.unity.settings-manager 2.1.1 — в packages-lock.json: 2.1.0 из реестра пакетов; версия перевода: 2.1.1";
    struct Case {
        const char* situation;
        std::function<void(const DemoLayout&)> change;
        std::wstring notes;
        std::size_t entries;
        std::wstring copy_source;  // below the demo root; empty: no copy request
    };
    const std::vector<Case> cases = {
        {"demo", [](const DemoLayout&) {},
         L"\ncom.unity.burst 1.8.29 — перевод в копии пакета проекта" + settings + timeline, 3, L"Project\\" + burst_cache},
        {"registry at another version",
         [](const DemoLayout& d) { write_file(d.project_folder + L"\\Packages\\packages-lock.json", lock_with_burst("registry", "1.8.28")); },
         L"\ncom.unity.burst 1.8.29 — в packages-lock.json: 1.8.28 из реестра пакетов; версия перевода: 1.8.29" + timeline,
         3, L""},
        {"another source",
         [](const DemoLayout& d) { write_file(d.project_folder + L"\\Packages\\packages-lock.json", lock_with_burst("git", "1.8.29")); },
         L"\ncom.unity.burst 1.8.29 — в packages-lock.json: из git; версия перевода: 1.8.29" + timeline, 3, L""},
        {"built-in package without cache folder",
         [](const DemoLayout& d) {
             write_file(d.project_folder + L"\\Packages\\packages-lock.json", lock_with_burst("builtin", "1.8.29"));
             copy_tree(d.project_folder + L"\\" + burst_cache, d.editor_folder + L"\\" + builtin_burst);
             remove_tree(d.project_folder + L"\\" + burst_cache);
         },
         L"\ncom.unity.burst 1.8.29 — перевод в копии пакета проекта" + timeline, 3, L"Unity\\Editor\\" + builtin_burst},
        {"embedded package.json edited",
         [](const DemoLayout& d) { write_file(d.project_folder + L"\\Packages\\com.unity.timeline\\package.json", "{}"); },
         L"\ncom.unity.burst 1.8.29 — перевод в копии пакета проекта" + settings +
             L"\ncom.unity.timeline 1.8.12 — пропущен, отличается package.json",
         0, L"Project\\" + burst_cache},
        {"embedded package already translated",
         [](const DemoLayout& d) {
             put_translated_files(d.project_folder + L"\\Packages\\com.unity.timeline", L"com.unity.timeline");
         },
         L"\ncom.unity.burst 1.8.29 — перевод в копии пакета проекта" + settings +
             L"\ncom.unity.timeline 1.8.12 — перевод уже установлен",
         0, L"Project\\" + burst_cache},
        {"no listed package used, one left in the cache",
         [](const DemoLayout& d) {
             write_file(d.project_folder + L"\\Packages\\packages-lock.json", "{\"dependencies\":{}}");
             remove_tree(d.project_folder + L"\\Packages\\com.unity.timeline");
         },
         L"\ncom.unity.burst 1.8.29 — " + std::wstring(messages::package_not_in_lock_file), 0, L""},
        {"no listed package used or left in the cache",
         [](const DemoLayout& d) {
             write_file(d.project_folder + L"\\Packages\\packages-lock.json", "{\"dependencies\":{}}");
             remove_tree(d.project_folder + L"\\Packages\\com.unity.timeline");
             remove_tree(d.project_folder + L"\\Library");
         },
         L"", 0, L""},
        {"no lock file and no cache folder",
         [](const DemoLayout& d) {
             DeleteFileW(long_path(d.project_folder + L"\\Packages\\packages-lock.json").c_str());
             remove_tree(d.project_folder + L"\\Library");
         },
         timeline, 3, L""},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        c.change(demo);
        const PlanResult result = plan(demo);
        EXPECT_EQ(result.notes, c.notes) << c.situation;
        EXPECT_EQ(result.manifest.entries.size(), c.entries) << c.situation;
        if (c.copy_source.empty()) {
            EXPECT_TRUE(result.manifest.package_copies.empty()) << c.situation;
        } else {
            ASSERT_EQ(result.manifest.package_copies.size(), 1u) << c.situation;
            const PackageCopyRequest& request = result.manifest.package_copies[0];
            EXPECT_EQ(request.package_name, "com.unity.burst");
            EXPECT_EQ(long_path(request.source_folder), long_path(demo.root + L"\\" + c.copy_source)) << c.situation;
            EXPECT_EQ(request.source_tree_digest, "");
            EXPECT_EQ(request.translated_tree_digest, "");
        }
    }
}

// An embedded copy of the untranslated burst: one of its translated files is added by the
// translation, the others replace files whose current bytes the entries hold.
TEST(PackagePlan, EntriesOfAnEmbeddedPackageHoldTheCurrentBytes)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring burst = demo.project_folder + L"\\Packages\\com.unity.burst";
    copy_tree(demo.project_folder + L"\\" + burst_cache, burst);
    const PlanResult result = plan(demo);
    EXPECT_EQ(result.notes, L"\ncom.unity.burst 1.8.29 — обновлено файлов: 3"
                            L"\ncom.unity.settings-manager 2.1.1 — в packages-lock.json: 2.1.0 из реестра пакетов; версия перевода: 2.1.1"
                            L"\ncom.unity.timeline 1.8.12 — обновлено файлов: 3");
    ASSERT_EQ(result.manifest.entries.size(), 6u);
    const std::vector<std::string> names = {"Editor/BurstInspectorWindow.cs", "Editor/BurstLocalizationRu.cs",
                                            "Editor/BurstMenu.cs"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const BackupEntry& entry = result.manifest.entries[i];
        std::wstring relative = utf8_to_wide(names[i]);
        std::replace(relative.begin(), relative.end(), L'/', L'\\');
        EXPECT_EQ(entry.target_path, burst + L"\\" + relative);
        EXPECT_EQ(entry.package_path, "com.unity.burst/" + names[i]);
        const std::string translated = source_file(L"demo\\packages\\translated\\com.unity.burst\\" + relative);
        EXPECT_EQ(std::string(entry.new_content), translated);
        EXPECT_EQ(entry.installed_digest, sha256_hex(translated));
        const bool added = names[i] == "Editor/BurstLocalizationRu.cs";
        EXPECT_EQ(entry.existed, !added) << names[i];
        const std::string current = added ? "" : read_file(entry.target_path);
        // nothing of the file is held: its saved copy is written from it and must have its digest
        EXPECT_TRUE(entry.saved_content.empty());
        EXPECT_EQ(entry.saved_digest, added ? "" : sha256_hex(current));
    }
}

}  // namespace
}  // namespace kelvane::tests
