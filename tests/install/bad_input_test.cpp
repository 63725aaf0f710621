// Installations the program must refuse: each refusal comes with its message before the first
// change of the file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/install.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {


// Moves `folder` away and leaves a directory link to it in its place.
void replace_by_link(const DemoLayout& demo, const std::wstring& folder)
{
    const std::wstring moved = demo.root + L"\\elsewhere-" + last_component(folder);
    ASSERT_TRUE(MoveFileW(long_path(folder).c_str(), long_path(moved).c_str()));
    make_directory_link(moved, folder);
}

TEST(InstallRefusals, EveryRefusalComesBeforeTheFirstChange)
{
    struct Case {
        const char* situation;
        bool with_project;
        std::function<void(const DemoLayout&)> change;
        std::function<std::wstring(const DemoLayout&)> message;
    };
    const std::vector<Case> cases = {
        {"editor folder no longer valid", true,
         [](const DemoLayout& d) { remove_tree(d.editor_folder + L"\\Data\\Localization"); },
         [](const DemoLayout&) { return std::wstring(messages::not_a_unity_folder); }},
        {"project for another editor", true,
         [](const DemoLayout& d) {
             write_file(d.project_folder + L"\\ProjectSettings\\ProjectVersion.txt", "m_EditorVersion: 6000.4.5f1\n");
         },
         [](const DemoLayout&) {
             return std::wstring(messages::project_version_mismatch) + L"6000.4.4f1";
         }},
        {"project folder no longer a project", true,
         [](const DemoLayout& d) { remove_tree(d.project_folder + L"\\ProjectSettings"); },
         [](const DemoLayout&) { return std::wstring(messages::not_a_project); }},
        {"packages without a project", false, [](const DemoLayout&) {},
         [](const DemoLayout&) { return std::wstring(messages::packages_need_project); }},
        {"editor script folder through a junction", true,
         [](const DemoLayout& d) {
             make_folder(d.project_folder + L"\\Assets\\Editor");
             replace_by_link(d, d.project_folder + L"\\Assets\\Editor");
         },
         [](const DemoLayout& d) { return messages::path_through_link + d.project_folder + L"\\Assets\\Editor"; }},
        {"embedded package through a link", true,
         [](const DemoLayout& d) { replace_by_link(d, d.project_folder + L"\\Packages\\com.unity.timeline"); },
         [](const DemoLayout& d) { return messages::path_through_link + d.project_folder + L"\\Packages\\com.unity.timeline"; }},
        {"package cache through a link", true,
         [](const DemoLayout& d) { replace_by_link(d, d.project_folder + L"\\Library\\PackageCache"); },
         [](const DemoLayout& d) { return messages::path_through_link + d.project_folder + L"\\Library\\PackageCache"; }},
        {"embedded package with a hand-edited file", true,
         [](const DemoLayout& d) {
             write_file(d.project_folder + L"\\Packages\\com.unity.timeline\\Editor\\UI\\TimelineInspectorHeader.uxml",
                        "<ui:UXML/>\n");
         },
         [](const DemoLayout& d) {
             return messages::changed_file_in_package + d.project_folder +
                    L"\\Packages\\com.unity.timeline\\Editor\\UI\\TimelineInspectorHeader.uxml";
         }},
        {"registry package whose cached copy differs", true,
         [](const DemoLayout& d) {
             write_file(d.project_folder + L"\\Library\\PackageCache\\com.unity.burst@71d418bb8445\\Editor\\BurstMenu.cs",
                        "// edited\n");
         },
         [](const DemoLayout&) { return std::wstring(messages::package_source_missing_or_different) + L"com.unity.burst"; }},
        {"registry package Unity has not downloaded", true,
         [](const DemoLayout& d) { remove_tree(d.project_folder + L"\\Library\\PackageCache\\com.unity.burst@71d418bb8445"); },
         [](const DemoLayout&) {
             return L"com.unity.burst 1.8.29 — " + std::wstring(messages::package_not_downloaded) + L".";
         }},
        {"cache folder without a lock file", true,
         [](const DemoLayout& d) { DeleteFileW(long_path(d.project_folder + L"\\Packages\\packages-lock.json").c_str()); },
         [](const DemoLayout&) {
             return std::wstring(messages::lock_file_needed) + L"com.unity.burst";
         }},
        // replacing a hard-linked file would leave its other names with the old bytes, and saving it
        // would copy whatever they hold
        {"editor script hard-linked to another file", true,
         [](const DemoLayout& d) {
             write_file(d.project_folder + L"\\Notes.txt", "the user's notes\n");
             make_folder(d.project_folder + L"\\Assets\\Editor");
             make_hard_link(d.project_folder + L"\\Notes.txt", d.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs");
         },
         [](const DemoLayout& d) {
             return messages::hard_linked_file + display_path(long_path(d.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs"));
         }},
        {"package file hard-linked to another file", true,
         [](const DemoLayout& d) {
             make_hard_link(d.project_folder + L"\\Packages\\com.unity.timeline\\Editor\\Window\\TimelineWindowStrings.cs",
                            d.project_folder + L"\\TimelineWindowStrings.cs");
         },
         [](const DemoLayout& d) {
             return messages::hard_linked_file +
                    d.project_folder + L"\\Packages\\com.unity.timeline\\Editor\\Window\\TimelineWindowStrings.cs";
         }},
        // a folder whose status cannot be read is no missing folder
        {"editor script folder whose status cannot be read", true,
         [](const DemoLayout& d) { make_looping_link(d.project_folder + L"\\Assets\\Editor"); },
         [](const DemoLayout& d) {
             return L"Ошибка файловой системы Windows (1921) " + d.project_folder +
                    L"\\Assets\\Editor\\KelvaneMenuFix.cs ";
         }},
        {"lock file without dependencies", true,
         [](const DemoLayout& d) { write_file(d.project_folder + L"\\Packages\\packages-lock.json", "[]"); },
         [](const DemoLayout&) { return std::wstring(messages::lock_dependencies_unreadable); }},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        c.change(demo);
        std::wstring message;
        int changes = -1;
        {
            FaultInjection counter;
            try {
                run_install(demo_install(demo, c.with_project));
            } catch (const std::exception& failure) {
                message = error_text(failure);
            }
            changes = counter.changes();
        }
        EXPECT_EQ(message, c.message(demo)) << c.situation;
        EXPECT_EQ(changes, 0) << c.situation;
    }
}

}  // namespace
}  // namespace kelvane::tests
