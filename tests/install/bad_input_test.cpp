// Installations the program must refuse: each refusal comes with its message before the first
// change of the file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "files/system_calls.h"
#include "install/install.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {


const std::wstring cached_burst = L"\\Library\\PackageCache\\com.unity.burst@71d418bb8445";

// "\\d\\d..." `levels` folders deep.
std::wstring nested(int levels)
{
    std::wstring relative;
    for (int level = 0; level < levels; ++level) relative += L"\\d";
    return relative;
}

// Moves `folder` away and leaves a directory link to it in its place.
void replace_by_link(const DemoLayout& demo, const std::wstring& folder)
{
    const std::wstring moved = demo.root + L"\\elsewhere-" + last_component(folder);
    ASSERT_TRUE(MoveFileW(long_path(folder).c_str(), long_path(moved).c_str()));
    make_directory_link(moved, folder);
}

struct Case {
    const char* situation;
    bool with_project;
    std::function<void(const DemoLayout&)> change;
    std::function<std::wstring(const DemoLayout&)> message;
};

// Each case in a fresh demo: the installation is refused with its message, and no change was made.
// `cleanup` runs on the demo after each case.
void expect_each_refused_before_the_first_change(const std::vector<Case>& cases,
                                                 const std::function<void(const DemoLayout&)>& cleanup = {})
{
    for (const Case& c : cases) {
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        c.change(demo);
        std::wstring message;
        int changes = -1;
        {
            FaultInjection counter;
            try {
                run_install(demo_install(demo, c.with_project), tests::test_context());
            } catch (const std::exception& failure) {
                message = error_text(failure);
            }
            changes = counter.changes();
        }
        EXPECT_EQ(message, c.message(demo)) << c.situation;
        EXPECT_EQ(changes, 0) << c.situation;
        if (cleanup) cleanup(demo);
    }
}

TEST(InstallRefusals, EveryRefusalComesBeforeTheFirstChange)
{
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
    expect_each_refused_before_the_first_change(cases);
}

// A package copy is written out whole, twice (into the backup and into the project): package trees
// far beyond every real package are refused before anything is copied. The large files are sparse,
// so that the disk holds none of their bytes; the deep tree is made and removed by Linux in one go.
TEST(InstallRefusals, PackageTreesBeyondTheBoundsAreRefusedBeforeTheFirstChange)
{
    const std::vector<Case> cases = {
        {"a 16 GB file in the cached package", true,
         [](const DemoLayout& d) { make_sparse_file(d.project_folder + cached_burst + L"\\Runtime\\big.bin", 16ull << 30); },
         [](const DemoLayout& d) {
             return messages::tree_file_too_large + d.project_folder + cached_burst + L"\\Runtime\\big.bin";
         }},
        {"a file just above 1 GiB in the cached package", true,
         [](const DemoLayout& d) { make_sparse_file(d.project_folder + cached_burst + L"\\big.bin", (1ull << 30) + 1); },
         [](const DemoLayout& d) { return messages::tree_file_too_large + d.project_folder + cached_burst + L"\\big.bin"; }},
        {"files above 4 GiB together in the cached package", true,
         [](const DemoLayout& d) {
             for (int i = 0; i < 4; ++i)
                 make_sparse_file(d.project_folder + cached_burst + L"\\zz\\" + std::to_wstring(i) + L".bin", 1ull << 30);
         },
         [](const DemoLayout& d) { return messages::tree_too_large + d.project_folder + cached_burst + L"\\zz\\3.bin"; }},
        {"a cached package 1,200 folders deep", true,
         [](const DemoLayout& d) { make_nested_folders(d.project_folder + cached_burst + L"\\d", 1200); },
         [](const DemoLayout& d) { return messages::tree_too_deep + d.project_folder + cached_burst + nested(65); }},
    };
    expect_each_refused_before_the_first_change(
        cases, [](const DemoLayout& d) { remove_with_linux(d.project_folder + cached_burst + L"\\d"); });
}

// The installation needs room for its backup, its package copies and each new file beside its
// target (with a margin) before the backup folder is made: a volume without that room is refused
// with what is needed and what is free, and nothing changes. The free space comes from a fake in
// the call table.
TEST(InstallRefusals, AVolumeWithoutRoomForTheBackupAndTheCopiesIsRefusedFirst)
{
    static std::uint64_t free_bytes = 0;
    const ChangedCalls small_volume([](FileSystemCalls& calls) {
        calls.get_disk_free_space = [](LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER, PULARGE_INTEGER) -> BOOL {
            available->QuadPart = free_bytes;
            return TRUE;
        };
    });
    for (const std::uint64_t free : {std::uint64_t{10} << 20, std::uint64_t{64} << 20}) {
        SCOPED_TRACE(free);
        free_bytes = free;
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        std::wstring message;
        int changes = -1;
        {
            FaultInjection counter;
            message = install_failure(demo);
            changes = counter.changes();
        }
        EXPECT_EQ(message.rfind(messages::not_enough_space, 0), 0u) << wide_to_utf8(message);
        const std::wstring ending = messages::not_enough_space_free + std::to_wstring(free >> 20) +
                                    messages::not_enough_space_folder + demo.editor_folder;
        ASSERT_GT(message.size(), ending.size());
        EXPECT_EQ(message.substr(message.size() - ending.size()), ending);
        EXPECT_EQ(changes, 0);
    }
    free_bytes = std::uint64_t{65} << 20;
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    EXPECT_EQ(install_failure(demo), L"");
}

}  // namespace
}  // namespace kelvane::tests
