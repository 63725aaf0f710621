// Files and folders that another program holds for a moment: every step of the file layer waits
// for the holder (on the simulated clock of the waits), and one held for good fails after five
// seconds with its usual message, the Windows error code and the advice, leaving the file as it was.
// The test program runs under the emulated Windows rules, so a folder with an open file inside is
// refused as Windows refuses it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

#include "files/entries.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/run_log.h"
#include "foundation/text.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/retry.h"
#include "files/system_calls.h"
#include "files/trees.h"
#include "support/held_files.h"
#include "support/test_support.h"
#include "support/windows_rules.h"

using namespace kelvane;
using tests::failure_text;

TEST(HeldFileWait, SleepsLongerEachTimeUntilFiveSecondsHavePassed)
{
    tests::FakeWaits waits;
    HeldFileWait wait(tests::test_context());
    while (wait.again(ERROR_SHARING_VIOLATION)) {
    }
    EXPECT_TRUE(wait.gave_up());
    EXPECT_EQ(waits.sleeps(), (std::vector<unsigned long>{10, 20, 40, 80, 160, 320, 640, 1000, 1000, 1000, 730}));
    EXPECT_EQ(waits.clock(), held_file_wait_limit);
}

TEST(HeldFileWait, WaitsOnlyForWhatAnotherProgramHolds)
{
    const struct {
        DWORD error;
        bool denial_may_be_held;
        bool waits;
    } cases[] = {
        {ERROR_SHARING_VIOLATION, false, true}, {ERROR_LOCK_VIOLATION, false, true},
        {ERROR_ACCESS_DENIED, true, true},      {ERROR_ACCESS_DENIED, false, false},
        {ERROR_FILE_NOT_FOUND, true, false},    {ERROR_WRITE_PROTECT, true, false},
    };
    for (const auto& c : cases) {
        tests::FakeWaits waits;
        HeldFileWait wait(tests::test_context());
        EXPECT_EQ(wait.again(c.error, c.denial_may_be_held), c.waits) << c.error;
        EXPECT_FALSE(wait.gave_up()) << c.error;
        EXPECT_EQ(waits.clock(), c.waits ? 10u : 0u) << c.error;
    }
}

namespace {

// One step of the file layer on a.txt (or on the folder "from" that holds it), which another
// program holds with `share`, run for the operation of a context.
struct Step {
    const char* name;
    std::wstring held;  // below the test folder
    DWORD share;
    std::function<void(const tests::TempFolder&, const OperationContext&)> run;
    std::function<void(const tests::TempFolder&)> check_done;
    std::function<std::wstring(const tests::TempFolder&)> failure;  // when held for good
};

std::vector<Step> steps()
{
    const auto a = [](const tests::TempFolder& t) { return t / L"from\\a.txt"; };
    return {
        {"reading, held without sharing", L"from\\a.txt", 0,
         [=](const tests::TempFolder& t, const OperationContext& context) { Folders folders(context); EXPECT_EQ(tests::to_string(read_file_bytes(folders, a(t))), "a"); }, {},
         [=](const tests::TempFolder& t) {
             return messages::cannot_read + display_path(long_path(a(t))) + held_file_advice(ERROR_SHARING_VIOLATION);
         }},
        {"replacing, held without delete sharing", L"from\\a.txt", FILE_SHARE_READ,
         [=](const tests::TempFolder& t, const OperationContext& context) { Folders folders(context); replace_file_verified(folders, a(t), std::string_view("new")); },
         [=](const tests::TempFolder& t) { EXPECT_EQ(tests::read_file(a(t)), "new"); },
         [=](const tests::TempFolder& t) {
             return messages::replace_failed + display_path(long_path(a(t))) + held_file_advice(ERROR_ACCESS_DENIED);
         }},
        {"deleting, held without delete sharing", L"from\\a.txt", FILE_SHARE_READ,
         [=](const tests::TempFolder& t, const OperationContext& context) { Folders folders(context); HeldFileWait wait(folders.context()); delete_file(folders, a(t), wait); },
         [=](const tests::TempFolder& t) { EXPECT_FALSE(tests::exists(a(t))); },
         [=](const tests::TempFolder& t) {
             return messages::windows_file_system_error + std::wstring(L"32) ") + a(t) + L" ";
         }},
        {"copying, held without sharing", L"from\\a.txt", 0,
         [](const tests::TempFolder& t, const OperationContext& context) { Folders folders(context); copy_tree_verified(folders, t / L"from", t / L"copy"); },
         [](const tests::TempFolder& t) { EXPECT_EQ(tests::read_file(t / L"copy\\a.txt"), "a"); },
         [=](const tests::TempFolder& t) {
             return messages::package_file_read_error + display_path(long_path(a(t))) + held_file_advice(ERROR_SHARING_VIOLATION);
         }},
        // Windows renames no folder while a file inside is open, whatever its sharing
        {"moving the folder, a file inside open", L"from\\a.txt", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         [](const tests::TempFolder& t, const OperationContext& context) { Folders folders(context); move_folder(folders, t / L"from", t / L"to", messages::package_move_failed); },
         [](const tests::TempFolder& t) { EXPECT_EQ(tests::read_file(t / L"to\\a.txt"), "a"); },
         [](const tests::TempFolder& t) {
             return messages::package_move_failed + (t / L"from") + L" → " + (t / L"to") +
                    held_file_advice(ERROR_ACCESS_DENIED);
         }},
        {"moving the folder, held without delete sharing", L"from", FILE_SHARE_READ | FILE_SHARE_WRITE,
         [](const tests::TempFolder& t, const OperationContext& context) { Folders folders(context); move_folder(folders, t / L"from", t / L"to", messages::package_move_failed); },
         [](const tests::TempFolder& t) { EXPECT_EQ(tests::read_file(t / L"to\\a.txt"), "a"); },
         [](const tests::TempFolder& t) {
             return messages::package_move_failed + (t / L"from") + L" → " + (t / L"to") +
                    held_file_advice(ERROR_SHARING_VIOLATION);
         }},
    };
}

}  // namespace

TEST(HeldFiles, EveryStepWaitsWhileAnotherProgramHoldsItsFile)
{
    const std::size_t refused_moves = tests::WindowsRules::refusals().folder_moves;
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.name);
        tests::TempFolder temp;
        tests::write_file(temp / L"from\\a.txt", "a");
        tests::FakeWaits waits;
        std::optional<tests::HeldFile> held(std::in_place, temp / step.held, step.share);
        waits.at(1500, [&] { held.reset(); });
        // the operation's context hears of the wait, on whichever thread the step runs (a copy's on the pool)
        RunLog log;
        std::mutex told_mutex;
        std::vector<std::wstring> told;
        OperationContext context = tests::test_context();
        context.log = &log;
        context.held_file_notice = [&](const std::wstring& path) {
            const std::lock_guard<std::mutex> guard(told_mutex);
            told.push_back(path);
        };
        step.run(temp, context);
        if (step.check_done) step.check_done(temp);
        EXPECT_GE(waits.clock(), 1500u);
        EXPECT_LT(waits.clock(), 1500u + longest_held_file_sleep);
        ASSERT_EQ(told.size(), 2u);
        // the held file, or the folder whose move waits for it
        EXPECT_NE(told[0].find(last_component(temp.path())), std::wstring::npos) << told[0];
        EXPECT_EQ(told[1], L"");
        const std::string logged = log.text();
        EXPECT_NE(logged.find(" " + wide_to_utf8(messages::log_held_file_wait)), std::string::npos) << logged;
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    }
    // the folder moves were refused while the file was open, as Windows refuses them
    EXPECT_GT(tests::WindowsRules::refusals().folder_moves, refused_moves);
}

TEST(HeldFiles, AFileHeldForGoodFailsAfterFiveSecondsAndStaysAsItWas)
{
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.name);
        tests::TempFolder temp;
        tests::write_file(temp / L"from\\a.txt", "a");
        tests::FakeWaits waits;
        std::wstring message;
        {
            const tests::HeldFile held(temp / step.held, step.share);
            message = failure_text([&] { step.run(temp, tests::test_context()); });
        }
        EXPECT_EQ(message, step.failure(temp));
        EXPECT_EQ(waits.clock(), held_file_wait_limit);
        // (a tree copy leaves its destination folder behind, as after any failed copy)
        EXPECT_EQ(tests::snapshot_tree(temp.path(), [](const std::string& name) { return name == "copy/"; }),
                  (std::vector<std::pair<std::string, std::string>>{{"from/", ""}, {"from/a.txt", "a"}}));
    }
}

// A range of the file locked by another program: the read waits until it is unlocked.
TEST(HeldFiles, ReadingWaitsForALockedRange)
{
    tests::TempFolder temp;
    tests::write_file(temp / L"a.txt", "a");
    static int refusals = 0;
    refusals = 3;
    FileSystemCalls calls = tests::test_calls();
    calls.read_file = [](HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
        if (refusals > 0) {
            --refusals;
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
        return real_file_system_calls().read_file(file, data, size, read, overlapped);
    };
    tests::FakeWaits waits;
    const OperationContext context = tests::context_with(calls);
    Folders folders(context);
    const Bytes content = read_file_bytes(folders, temp / L"a.txt");
    EXPECT_EQ(tests::to_string(content), "a");
    EXPECT_EQ(waits.sleeps(), (std::vector<unsigned long>{10, 20, 40}));
}
