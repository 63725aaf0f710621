// The file-system changes of a full installation of the demo with package translation and of its
// restore, in the order they are made, compared with the recorded order in fixtures/change-order.txt.
// Changing that order is a change of behaviour: a kill or a failure in between leaves other states
// behind. The one freedom: the saved copies in the backup folder and the files of the package copies
// in prepared are written on the pool, side by side, between the waits for all
// of them (each tree copy, the translated files, the saved copies); in each run of those changes the
// tree copies are listed first, then the translated files, then the saved copies, each sorted by
// path, each file's own changes in their order. Lines of the fixture that begin with "#" are notes. KELVANE_WRITE_CHANGE_ORDER=<file> writes the order found to that file instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "backup/backup_folder.h"
#include "install/restore.h"
#include "demo_layout.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/install.h"
#include "record/backup_layout.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A path with the parts that differ from run to run named: the demo root, the backup folder's
// name, the names of the project's package backup folder and of its record of the installation, and
// the GUID of a temporary file.
std::wstring normalised(std::wstring path, const DemoLayout& demo, const std::wstring& backup)
{
    replace_all(path, BackupLayout{backup, demo.project_folder}.project_backups(), L"<project backups>");
    replace_all(path, BackupLayout{backup, demo.project_folder}.project_record(), L"<project record>");
    replace_all(path, backup, L"<backup>");
    replace_all(path, demo.root, L"<demo>");
    const std::wstring infix = L".new-{";
    for (std::size_t at = path.find(infix); at != std::wstring::npos; at = path.find(infix, at + 1))
        path.replace(at + infix.size(), 36, L"GUID");
    return path;
}

// Whether a change (its normalised path) is one of the writes made on the pool: inside prepared
// (or original-packages, where earlier builds saved package sources), or a saved copy
// "<n>.original" (or its temporary file).
bool written_on_pool(const std::wstring& path)
{
    const auto inside = [&](const std::wstring& folder) { return path.rfind(folder, 0) == 0; };
    if (inside(L"\\\\?\\<backup>\\original-packages") || inside(L"\\\\?\\<project backups>\\prepared\\")) return true;
    const std::wstring saved = L"\\\\?\\<backup>\\";
    if (!inside(saved)) return false;
    const std::wstring name = path.substr(saved.size());
    const std::size_t digits = name.find_first_not_of(L"0123456789");
    return digits > 0 && digits != std::wstring::npos && name.compare(digits, 9, L".original") == 0;
}

std::string order_text(const std::vector<RecordedChange>& changes, const DemoLayout& demo, const std::wstring& backup)
{
    struct Line {
        std::wstring path;
        std::string text;
        bool pooled = false;
        int batch = 0;  // 0 a tree copy, 1 a translated file (a temporary file), 2 a saved copy
    };
    std::vector<Line> lines;
    for (const RecordedChange& change : changes) {
        Line line{normalised(change.path, demo, backup)};
        // a move out of these folders (a prepared copy into Packages) is a visible change
        line.pooled = written_on_pool(line.path) &&
                      (change.destination.empty() || written_on_pool(normalised(change.destination, demo, backup)));
        line.batch = line.path.find(L".original") != std::wstring::npos ? 2
                     : line.path.find(L".new-{") != std::wstring::npos ? 1
                                                                       : 0;
        line.text.append(change_call_name(change.call)).append(" ").append(wide_to_utf8(line.path));
        if (!change.destination.empty())
            line.text.append(" -> ").append(wide_to_utf8(normalised(change.destination, demo, backup)));
        lines.push_back(std::move(line));
    }
    for (auto run = lines.begin(); run != lines.end();) {
        const auto end = std::find_if(run, lines.end(), [&](const Line& line) { return line.pooled != run->pooled; });
        if (run->pooled)
            std::stable_sort(run, end, [](const Line& a, const Line& b) {
                return a.batch != b.batch ? a.batch < b.batch : a.path < b.path;
            });
        run = end;
    }
    std::string text;
    for (const Line& line : lines) text.append(line.text).append("\n");
    return text;
}

// The fixture without its notes.
std::string recorded_order(const std::string& fixture)
{
    std::string order;
    for (std::size_t at = 0; at < fixture.size();) {
        std::size_t end = fixture.find('\n', at);
        end = end == std::string::npos ? fixture.size() : end + 1;
        if (fixture[at] != '#') order.append(fixture, at, end - at);
        at = end;
    }
    return order;
}

TEST(ChangeOrder, InstallWithPackagesAndItsRestoreMakeTheRecordedChangesInOrder)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    std::vector<RecordedChange> install_changes;
    std::wstring backup;
    {
        FaultInjection recording;
        backup = install_demo(demo);
        install_changes = recording.recorded();
    }
    std::vector<RecordedChange> restore_changes;
    {
        FaultInjection recording;
        run_restore(backup, tests::test_context());
        restore_changes = recording.recorded();
    }
    const std::string found = "install\n" + order_text(install_changes, demo, backup) + "restore\n" +
                              order_text(restore_changes, demo, backup);

    if (const char* output = std::getenv("KELVANE_WRITE_CHANGE_ORDER")) {
        std::ofstream(output, std::ios::binary) << found;
        GTEST_SKIP() << "written to " << output;
    }
    EXPECT_EQ(found, recorded_order(source_file(L"tests\\install\\fixtures\\change-order.txt")));
}

// Every file of a package copy (the saved original in the backup folder and the prepared copy that
// moves into Packages) is written and flushed to disk before the status file says the installation
// is complete.
TEST(ChangeOrder, EveryPackageCopyIsFlushedBeforeTheStatusSaysInstalled)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    std::vector<RecordedChange> changes;
    {
        FaultInjection recording;
        install_demo(demo);
        changes = recording.recorded();
    }
    const int status = position_of(changes, NamedChange{ChangeCall::move, L"\\status.txt.new-"});
    ASSERT_GT(status, 0);
    int copied = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const RecordedChange& change = changes[i];
        const bool copy = change.path.find(L"\\prepared\\") != std::wstring::npos;
        if (change.call != ChangeCall::create_file || !copy) continue;
        ++copied;
        const auto flush = std::find_if(changes.begin() + static_cast<std::ptrdiff_t>(i), changes.end(),
                                        [&](const RecordedChange& later) {
                                            return later.call == ChangeCall::flush && later.path == change.path;
                                        });
        ASSERT_NE(flush, changes.end()) << wide_to_utf8(change.path);
        EXPECT_LT(flush - changes.begin() + 1, status) << wide_to_utf8(change.path);
    }
    // five files copied from the package cache (three of them written translated), one file the
    // translation adds; nothing of the cache is saved
    EXPECT_EQ(copied, 6);
}

}  // namespace
}  // namespace kelvane::tests
