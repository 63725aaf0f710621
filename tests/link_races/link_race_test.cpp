// Another program swaps a folder of the installation or the project for a directory link to a
// folder outside, right before one change of an installation, of its restore or of a rollback
// (one run for every change). Nothing outside may be created, changed, moved or deleted, and the
// run either completes or fails with the link message and tells its rollback outcome truthfully.
#include <gtest/gtest.h>

#include <optional>

#include "install/restore.h"
#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/install.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

std::wstring without_long_prefix(const std::wstring& path) { return path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path; }

bool lies_below(const std::wstring& path, const std::wstring& folder)
{
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'\\';
}

// The folder a link takes the place of before a change: the folder of the change's file, or of a
// move's destination, when it lies inside the Unity installation or the project.
std::optional<std::wstring> planted_folder(const RecordedChange& change, const DemoLayout& demo)
{
    const std::wstring folder =
        parent_path(without_long_prefix(change.call == ChangeCall::move ? change.destination : change.path));
    if (lies_below(folder, demo.unity_root) || lies_below(folder, demo.project_folder)) return folder;
    return std::nullopt;
}

// A folder beside the demo that a followed link would reach.
struct Outside {
    std::wstring folder;
    TreeState before;
};

Outside make_outside(const std::wstring& root)
{
    Outside outside{append_path(root, L"outside"), {}};
    write_file(append_path(outside.folder, L"keep.txt"), "not the program's\n");
    write_file(append_path(outside.folder, L"Editor\\keep.cs"), "// not the program's\n");
    outside.before = snapshot_tree(outside.folder);
    return outside;
}

// The failure of the demo's installation ("" on success); `backup` receives its backup folder.
std::wstring installation_failure(const DemoLayout& demo, std::wstring* backup = nullptr)
{
    return failure_text([&] {
        const std::wstring folder = install_demo(demo);
        if (backup != nullptr) *backup = folder;
    });
}

bool ends_with(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One run of an operation with a link planted before the change that `plant_at` names; the
// checks that hold for every such run.
struct RaceRun {
    std::wstring message;
    bool planted = false;
    bool refused = false;  // the folder was held: Windows refused to rename it
    std::string change;    // the call before which the link was to be planted
    int changes = 0;       // made by the run
};

template <typename Operation, typename Moment>
RaceRun race(const DemoLayout& demo, const Outside& outside, Moment plant_at, const Operation& operation,
             const TreeState& expected_after_rollback, const std::wstring& complete_rollback)
{
    RaceRun run;
    std::wstring swapped;
    {
        FaultInjection faults;
        plant_at(faults, [&] {
            const std::optional<std::wstring> folder = planted_folder(faults.recorded().back(), demo);
            if (!folder || !exists(*folder) || run.planted || run.refused) return;
            swapped = *folder;
            run.change = std::string(change_call_name(faults.recorded().back().call));
            // Windows renames no folder while a handle inside it is open; Wine does
            run.planted = !faults.holds_open_inside(swapped) && swap_folder_for_link(swapped, outside.folder);
            run.refused = !run.planted;
        });
        run.message = failure_text([&] { operation(faults); });
        run.changes = faults.changes();
    }
    EXPECT_EQ(snapshot_tree(outside.folder), outside.before) << wide_to_utf8(run.message);
    if (!run.planted) return run;
    put_folder_back(swapped);
    SCOPED_TRACE("link in place of " + wide_to_utf8(swapped) + " before a " + run.change);
    if (!run.message.empty()) {
        EXPECT_NE(run.message.find(messages::path_through_link), std::wstring::npos) << wide_to_utf8(run.message);
        // a rollback said to be complete has put everything back where the user sees it
        if (ends_with(run.message, complete_rollback)) {
            EXPECT_EQ(state_differences(expected_after_rollback, user_state(demo)), std::vector<std::string>{})
                << wide_to_utf8(run.message);
        }
    }
    return run;
}

// How the links fared over a sweep: the changes before which a folder was to be swapped for a
// link, those where Windows refused to rename the folder, and those where the link went in.
struct SweepResult {
    int candidates = 0;
    int refused = 0;
    int planted = 0;
};

// Runs `operation` on a fresh demo, after `prepare`, for every change it makes, a link planted
// before that change; `unplanted_ending` is how the run's message ends when no link went in (empty:
// the run succeeds).
template <typename Prepare, typename Operation>
SweepResult sweep(const Prepare& prepare, const Operation& operation, const std::wstring& complete_rollback,
                  const std::wstring& unplanted_ending = L"")
{
    SweepResult result;
    for (int k = 1; k < 1000; ++k) {
        SCOPED_TRACE(k);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const Outside outside = make_outside(temp.path());
        prepare(demo);
        const TreeState before = user_state(demo);
        const RaceRun run = race(
            demo, outside, [&](FaultInjection& faults, std::function<void()> plant) { faults.before_change(k, plant); },
            [&](FaultInjection& faults) { operation(demo, faults); }, before, complete_rollback);
        result.refused += run.refused ? 1 : 0;
        result.planted += run.planted ? 1 : 0;
        result.candidates += run.refused || run.planted ? 1 : 0;
        // where no link went in, the run ends as it does without one
        if (!run.planted) {
            EXPECT_TRUE(unplanted_ending.empty() ? run.message.empty() : ends_with(run.message, unplanted_ending))
                << wide_to_utf8(run.message);
        }
        if (run.changes < k) break;  // beyond the last change of the run
    }
    return result;
}

void install_or_throw(const DemoLayout& demo)
{
    const std::wstring message = installation_failure(demo);
    if (!message.empty()) throw OperationError(wide_to_utf8(message));
}

// Every folder that an installation changes something in is held by it at that moment, so Windows
// refuses to rename it and the link never goes in.
TEST(LinkRaces, LinkBeforeEveryChangeOfAnInstallation)
{
    const SweepResult result = sweep([](const DemoLayout&) {},
                                     [](const DemoLayout& demo, FaultInjection&) { install_or_throw(demo); },
                                     messages::rollback_complete);
    EXPECT_GT(result.candidates, 65);
    EXPECT_EQ(result.refused, result.candidates);
}

TEST(LinkRaces, LinkBeforeEveryChangeOfARestore)
{
    std::wstring backup;
    const SweepResult result = sweep([&](const DemoLayout& demo) { ASSERT_EQ(installation_failure(demo, &backup), L""); },
                                     [&](const DemoLayout&, FaultInjection&) { run_restore(backup, tests::test_context()); },
                                     messages::restore_rolled_back);
    EXPECT_GT(result.candidates, 15);
    EXPECT_EQ(result.refused, result.candidates);
}

// The status write of the installation fails; a link before every change of its rollback.
TEST(LinkRaces, LinkBeforeEveryChangeOfARollback)
{
    const NamedChange status{ChangeCall::create_file, L"\\status.txt.new-"};
    const SweepResult result = sweep(
        [](const DemoLayout&) {},
        [&](const DemoLayout& demo, FaultInjection& faults) {
            faults.fail(status);
            install_or_throw(demo);
        },
        messages::rollback_complete, messages::rollback_complete);
    EXPECT_GT(result.candidates, 80);
    EXPECT_EQ(result.refused, result.candidates);
}

// The moments at which a link, planted between a check and the change, made the program write,
// move or delete outside the project before it held its folders.
TEST(LinkRaces, TheMeasuredMomentsAreRefused)
{
    struct Case {
        const char* name;
        bool restore;  // of an installation made first
        NamedChange moment;
    };
    const Case cases[] = {
        {"the temporary file of the editor script", false, {ChangeCall::create_file, L"\\KelvaneMenuFix.cs.new-"}},
        {"the move of a prepared copy into Packages", false, {ChangeCall::move, L"\\prepared\\com.unity.burst"}},
        {"a copy into the prepared package", false, {ChangeCall::create_file, L"\\prepared\\com.unity.burst\\Editor\\"}},
        {"the deletion of the added editor script", true, {ChangeCall::delete_file, L"\\KelvaneMenuFix.cs"}},
        {"the move out to restored", true, {ChangeCall::move, L"\\restored\\com.unity.burst"}},
        {"the temporary file of a package file", true,
         {ChangeCall::create_file, L"\\Packages\\com.unity.timeline\\Editor\\Window\\TimelineWindowStrings.cs.new-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const Outside outside = make_outside(temp.path());
        std::wstring backup;
        if (c.restore) {
            ASSERT_EQ(installation_failure(demo, &backup), L"");
        }
        const TreeState before = user_state(demo);
        const RaceRun run = race(
            demo, outside,
            [&](FaultInjection& faults, std::function<void()> plant) { faults.before(c.moment, plant); },
            [&](FaultInjection&) {
                if (c.restore)
                    run_restore(backup, tests::test_context());
                else
                    install_or_throw(demo);
            },
            before, c.restore ? messages::restore_rolled_back : messages::rollback_complete);
        EXPECT_TRUE(run.refused);
        EXPECT_EQ(run.message, L"");
    }
}

}  // namespace
}  // namespace kelvane::tests
