// Package folder copies with their tree digest, and whole-folder moves.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/retry.h"
#include "files/reading.h"
#include "files/system_calls.h"
#include "files/trees.h"
#include "foundation/text.h"
#include "packages/project_fixtures.h"
#include "support/test_support.h"

using namespace kelvane;
using tests::failure_text;

namespace {

// The SHA-256 digests, in lower-case hex, of the one-byte contents "x" and "y" with no line end
// after them. They belong to the files of make_small_tree: if the content written there changes,
// these constants must change with it.
const std::string digest_of_x = "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";
const std::string digest_of_y = "a1fce4363854ff888cff4b8e7875d600c2682390412a8cf79b37d0b11148b0fa";

// a.txt = "x", Editor/Menu.cs = "y", an empty folder "empty".
void make_small_tree(const std::wstring& root)
{
    // No call makes root or Editor first, so write_file has to create the missing parent folders
    // itself.
    tests::write_file(append_path(root, L"a.txt"), "x");
    tests::write_file(append_path(root, L"Editor\\Menu.cs"), "y");
    // An empty folder shows in no file's path, so it can reach the digest only through a line of
    // its own.
    tests::make_folder(append_path(root, L"empty"));
}

}  // namespace

// Pins the exact text that is hashed. Digests taken at different times can be compared only while
// this format stays the same, so a change that breaks this test changes the digest of existing
// trees too.
TEST(TreeDigest, HashesTheSortedLinesEachFollowedByNul)
{
    Folders folders(tests::test_context());
    tests::TempFolder tree;
    make_small_tree(tree.path());
    using namespace std::string_literals;
    // Whole lines are sorted, not names: folders (D) come before files (F), and files follow the
    // order of their digests. So a.txt (2d71...) stands before Editor/Menu.cs (a1fc...), although
    // "E" sorts before "a" by byte. Names are relative with forward slashes. The s suffix is
    // needed: without it each literal would end at its first NUL.
    const std::string lines = "D Editor\0D empty\0F "s + digest_of_x + " a.txt\0F "s + digest_of_y + " Editor/Menu.cs\0"s;
    EXPECT_EQ(tree_digest(folders, tree.path()), sha256_hex(lines));
}

TEST(TreeDigest, EmptyTreeIsTheDigestOfEmptyInput)
{
    Folders folders(tests::test_context());
    tests::TempFolder tree;
    // This is SHA-256 of zero bytes. The root folder therefore adds no line for itself, and an
    // empty tree is a valid input, not a failure.
    EXPECT_EQ(tree_digest(folders, tree.path()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(TreeDigest, DoesNotDependOnCreationOrderButOnEveryNameAndByte)
{
    Folders folders(tests::test_context());
    tests::TempFolder first;
    make_small_tree(first.path());
    // NTFS lists names in its own order, other file systems may list them in order of creation.
    // Making the entries in reverse guards against a digest that follows the listing instead of
    // sorting it.
    tests::TempFolder second;  // the same tree, made in the other order
    tests::make_folder(second / L"empty");
    tests::write_file(second / L"Editor\\Menu.cs", "y");
    tests::write_file(second / L"a.txt", "x");
    const std::string digest = tree_digest(folders, first.path());
    EXPECT_EQ(tree_digest(folders, second.path()), digest);

    const struct {
        const char* name;
        // The results of MoveFileW need no check here: a rename that failed would leave the tree,
        // and so its digest, unchanged, and EXPECT_NE below would report it.
        std::function<void(const std::wstring&)> change;
    } changes[] = {
        {"file renamed", [](const std::wstring& root) { MoveFileW((root + L"\\a.txt").c_str(), (root + L"\\b.txt").c_str()); }},
        {"one byte", [](const std::wstring& root) { tests::write_file(root + L"\\Editor\\Menu.cs", "z"); }},
        {"empty folder added", [](const std::wstring& root) { tests::make_folder(root + L"\\Editor\\New"); }},
        {"folder renamed", [](const std::wstring& root) { MoveFileW((root + L"\\empty").c_str(), (root + L"\\vacant").c_str()); }},
    };
    // Each change is applied to a fresh tree, so that a difference comes from that change alone
    // and not from one made before it.
    for (const auto& c : changes) {
        tests::TempFolder changed;
        make_small_tree(changed.path());
        c.change(changed.path());
        EXPECT_NE(tree_digest(folders, changed.path()), digest) << c.name;
    }
}

TEST(TreeDigest, DigestOnlyChangesNothing)
{
    Folders folders(tests::test_context());
    tests::TempFolder tree;
    make_small_tree(tree.path());
    // Set up after the tree is made, so the count covers the digest and not the preparation of the
    // test.
    tests::FaultInjection faults;
    tree_digest(folders, tree.path());
    EXPECT_EQ(faults.changes(), 0);
}

TEST(TreeDigest, DirectoryLinkInsideIsRefused)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    make_small_tree(temp / L"package");
    tests::make_folder(temp / L"elsewhere");
    tests::make_directory_link(temp / L"elsewhere", temp / L"package\\Editor\\Linked");
    // The refusal names the link itself, not the package folder or the link's target. Digest and
    // copy must give the same text, since both walk the source and neither may follow a link out
    // of it.
    const std::wstring refusal = messages::path_through_link + (temp / L"package\\Editor\\Linked");
    EXPECT_EQ(failure_text([&] { tree_digest(folders, temp / L"package"); }), refusal);
    EXPECT_EQ(failure_text([&] { copy_tree_verified(folders, temp / L"package", temp / L"copy"); }), refusal);
}

TEST(EmbeddedCopy, CopiesTheTreeAndReturnsTheSourceDigest)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::place_demo_package(L"com.unity.timeline", temp / L"source", false);
    // A copy driven by the list of files alone would lose this folder. The snapshots and the
    // digest of the copy are compared with it in place.
    tests::make_folder(temp / L"source\\Editor\\Empty");
    // Neither "new" nor "parents" exists yet: the copy creates the missing parents of its
    // destination.
    const std::string digest = copy_tree_verified(folders, temp / L"source", temp / L"new\\parents\\copy");
    EXPECT_EQ(tests::snapshot_tree(temp / L"new\\parents\\copy"), tests::snapshot_tree(temp / L"source"));
    EXPECT_EQ(tree_digest(folders, temp / L"new\\parents\\copy"), digest);
    // The root written in the form that long_path gives yields the same digest, because the hashed
    // lines hold names relative to the root and nothing of the root's own path.
    EXPECT_EQ(tree_digest(folders, long_path(temp / L"source")), digest);
}

// A file named to be written otherwise gets that content in the copy, verified against its digest;
// the result is still what the source holds.
TEST(EmbeddedCopy, ContentWrittenInsteadOfASourceFile)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    make_small_tree(temp / L"source");
    const std::string source_digest = tree_digest(folders, temp / L"source");
    // The content is paired with its own SHA-256 in hex, here that of "z". The copy is checked
    // against this digest, not against that of the source file it stands in for.
    const ReplacedContent translated{"z", "594e519ae499312b29433b7dd8a97ff068defcba9755b6d5d00e84c524d67b06"};
    // Called with the relative path in the digest's spelling, with forward slashes; a comparison
    // with "Editor\\Menu.cs" would match nothing. It returns a pointer, null meaning "copy the
    // source file as it is", so the content has to live until the copy returns.
    const auto instead = [&](const std::string& relative) { return relative == "Editor/Menu.cs" ? &translated : nullptr; };
    const TreeContent copied = copy_tree_content_verified(folders, temp / L"source", temp / L"copy", instead);
    // The digests describe the source even where the copy differs: Editor/Menu.cs is reported with
    // the digest of "y" while the copy holds "z". A caller can thus compare the result with a
    // digest of the source taken earlier. The list holds the two files and leaves out the folders
    // Editor and empty.
    EXPECT_EQ(copied.digest, source_digest);
    EXPECT_EQ(copied.files.size(), 2u);
    for (const TreeFile& file : copied.files)
        EXPECT_EQ(text_of_digest(file.digest), file.relative == "a.txt" ? digest_of_x : digest_of_y) << file.relative;
    EXPECT_EQ(tests::read_file(temp / L"copy\\Editor\\Menu.cs"), "z");
    EXPECT_EQ(tests::read_file(temp / L"copy\\a.txt"), "x");
    EXPECT_EQ(tests::read_file(temp / L"source\\Editor\\Menu.cs"), "y");

    // content that does not land as its digest says is refused
    const ReplacedContent wrong{"z", digest_of_y};
    // "z" is announced with the digest of "y", so what is written cannot match. The failure names
    // the source file a.txt, not the file in the copy. The new destination copy2 is needed because
    // a destination that exists is refused.
    const auto wrongly = [&](const std::string& relative) { return relative == "a.txt" ? &wrong : nullptr; };
    EXPECT_EQ(failure_text([&] { copy_tree_content_verified(folders, temp / L"source", temp / L"copy2", wrongly); }),
              messages::file_changed_while_copying + display_path(long_path(temp / L"source\\a.txt")));
}

TEST(EmbeddedCopy, EmptySourceGivesEmptyCopy)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::make_folder(temp / L"source");
    // An empty source still produces the destination folder, as the listing below shows; folders
    // are listed with a trailing slash.
    EXPECT_EQ(copy_tree_verified(folders, temp / L"source", temp / L"copy"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(tests::list_tree(temp.path()), (std::vector<std::string>{"copy/", "source/"}));
}

TEST(EmbeddedCopy, ReadOnlySourceFileGivesWritableCopy)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    make_small_tree(temp / L"source");
    // Without this assertion a failed call would leave an ordinary file, and the check of the copy
    // would pass without having tested anything.
    ASSERT_TRUE(SetFileAttributesW((temp / L"source\\Editor\\Menu.cs").c_str(), FILE_ATTRIBUTE_READONLY));
    copy_tree_verified(folders, temp / L"source", temp / L"copy");
    // The read-only attribute is not carried over to the copy, and the source keeps its own: the
    // copy must not clear it there to get its work done.
    EXPECT_EQ(GetFileAttributesW((temp / L"copy\\Editor\\Menu.cs").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_NE(GetFileAttributesW((temp / L"source\\Editor\\Menu.cs").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(tests::read_file(temp / L"copy\\Editor\\Menu.cs"), "y");
}

TEST(EmbeddedCopy, RefusedSourcesAndDestinations)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    make_small_tree(temp / L"source");
    tests::write_file(temp / L"file", "x");
    tests::write_file(temp / L"existing\\keep.txt", "keep");
    EXPECT_EQ(failure_text([&] { copy_tree_verified(folders, temp / L"missing", temp / L"copy"); }),
              messages::package_folder_missing + display_path(long_path(temp / L"missing")));
    // A root that exists but is a plain file gets the same message as a missing one.
    EXPECT_EQ(failure_text([&] { tree_digest(folders, temp / L"file"); }),
              messages::package_folder_missing + display_path(long_path(temp / L"file")));
    // A destination that already exists is refused, not merged into: keep.txt is still its sole
    // entry afterwards. The missing source above likewise leaves no empty "copy" folder behind.
    EXPECT_EQ(failure_text([&] { copy_tree_verified(folders, temp / L"source", temp / L"existing"); }),
              messages::copy_folder_exists);
    EXPECT_EQ(tests::list_tree(temp / L"existing"), std::vector<std::string>{"keep.txt"});
    EXPECT_FALSE(tests::exists(temp / L"copy"));
}

// Files are hashed in runs while they are read (and copied); the digest is that of the whole file
// whatever its size.
TEST(TreeDigest, FileDigestsSpanEveryRunOfAFile)
{
    Folders folders(tests::test_context());
    // The sizes cover an empty file, a single byte, one byte less than 64 KiB, exactly 64 KiB, and
    // a length that is no multiple of it, so that a short last run and a full last run are both
    // hashed.
    for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{100000}}) {
        tests::TempFolder temp;
        std::string content(size, '\0');
        // The bytes begin 3, 10, 17 and repeat after 256, since 7 is odd. Content shifted by fewer
        // bytes than that, or cut short, gives another digest.
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + 3);
        tests::write_file(temp / L"source\\f", content);
        const std::string line = "F " + sha256_hex(std::string_view(content)) + " f";
        // c_str() is followed by a NUL, so a length of size() + 1 takes in the terminator that
        // ends each hashed line. The tree holds a single file in its root, hence a single line.
        const std::string expected = sha256_hex(std::string_view(line.c_str(), line.size() + 1));  // ends in NUL
        EXPECT_EQ(tree_digest(folders, temp / L"source"), expected) << size;
        EXPECT_EQ(copy_tree_verified(folders, temp / L"source", temp / L"copy"), expected) << size;
        EXPECT_EQ(tests::read_file(temp / L"copy\\f"), content) << size;
    }
}

TEST(TreeDigest, UnreadableFileIsNamed)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::write_file(temp / L"source\\held.cs", "x");
    // Share mode 0 makes every later open of the file fail with ERROR_SHARING_VIOLATION while this
    // handle is open. That is the code whose advice the expected message ends with.
    const HANDLE held = CreateFileW(long_path(temp / L"source\\held.cs").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(failure_text([&] { tree_digest(folders, temp / L"source"); }),
              messages::package_file_read_error + display_path(long_path(temp / L"source\\held.cs")) +
                  held_file_advice(ERROR_SHARING_VIOLATION));
    // Closed while temp is still alive: a file opened without FILE_SHARE_DELETE cannot be deleted
    // until its handle is gone.
    CloseHandle(held);
}

// The copy holds exactly the bytes that were hashed: a source changed while it is copied gives a
// copy of what was read, with its digest.
TEST(EmbeddedCopy, FileChangedWhileCopiedGivesACopyOfWhatWasRead)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::write_file(temp / L"source\\a.txt", "x");
    std::string digest;
    {
        tests::FaultInjection faults;
        // The source is rewritten just before the copy's a.txt is created. That the copy then
        // holds "changed" shows that the content is read after the destination file is created, so
        // an earlier digest of "x" would not fit it.
        faults.before({tests::ChangeCall::create_file, L"\\copy\\a.txt"},
                      [&] { tests::write_file(temp / L"source\\a.txt", "changed"); });
        digest = copy_tree_verified(folders, temp / L"source", temp / L"copy");
    }
    EXPECT_EQ(tests::read_file(temp / L"copy\\a.txt"), "changed");
    // Taken from the finished copy, after the hook is gone, and equal to the digest the copy
    // returned: one read supplies both the written bytes and the hash.
    EXPECT_EQ(tree_digest(folders, temp / L"copy"), digest);
}

// What the copy holds when it is read back must be what was written into it.
TEST(EmbeddedCopy, CopyThatReadsBackOtherwiseIsReported)
{
    tests::TempFolder temp;
    tests::write_file(temp / L"source\\a.txt", "x");
    FileSystemCalls calls = tests::test_calls();
    // Stands in for a disk that stores something else than it was given: the lowest bit of the
    // first byte is flipped, so "x" (0x78) lands as "y" (0x79), while the call still reports
    // success and the full size. Only reading the copy back can notice this. The buffer is const,
    // hence the changed duplicate.
    calls.write_file = [](HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
        std::string other(static_cast<const char*>(data), size);
        other[0] ^= 1;
        return real_file_system_calls().write_file(file, other.data(), size, written, overlapped);
    };
    const OperationContext context = tests::context_with(calls);
    Folders folders(context);
    const std::wstring message = failure_text([&] { copy_tree_verified(folders, temp / L"source", temp / L"copy"); });
    // The failure names the source file, although it is the copy that holds the wrong bytes.
    EXPECT_EQ(message, messages::file_changed_while_copying + display_path(long_path(temp / L"source\\a.txt")));
}

TEST(EmbeddedCopy, FailedCopyIsReportedWithBothPaths)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::write_file(temp / L"source\\a.txt", "x");
    tests::FaultInjection faults;
    // No error code is given here; the injected failure shows up as Windows error 5, which the
    // expected message contains. The source path comes first, then the destination.
    faults.fail({tests::ChangeCall::create_file, L"\\copy1\\a.txt"});
    EXPECT_EQ(failure_text([&] { copy_tree_verified(folders, temp / L"source", temp / L"copy1"); }),
              L"Ошибка файловой системы Windows (5) " + display_path(long_path(temp / L"source\\a.txt")) + L" " +
                  display_path(long_path(temp / L"copy1\\a.txt")));
}

namespace {

// A source tree of `count` files that the copy flushes in more than one run: each file holds its
// number, every third lies in a folder of its own.
void make_tree_of_files(const std::wstring& root, std::size_t count)
{
    // Files 0, 3, 6 and so on all go into the one folder Editor, the others into the root: a count
    // of 4 gives Editor\f0.txt, f1.txt, f2.txt and Editor\f3.txt. The differing contents let a
    // comparison of snapshots notice files that were swapped.
    for (std::size_t i = 0; i < count; ++i)
        tests::write_file(append_path(root, (i % 3 == 0 ? L"Editor\\f" : L"f") + std::to_wstring(i) + L".txt"),
                          std::to_string(i));
}

}  // namespace

// Every file a tree copy writes is flushed once, after its last write and before the copy returns,
// in runs: the files of a run are all written before the first of them is flushed, and no more
// than a run of copied files waits open for its flush.
TEST(EmbeddedCopy, EveryFileIsFlushedAfterItsWritesInRunsOfBoundedSize)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    // 44 files beyond two full runs: the copy needs several runs, and what is left at its end must
    // be flushed as well.
    const std::size_t count = 2 * flush_run_files + 44;
    make_tree_of_files(temp / L"source", count);
    std::vector<tests::RecordedChange> changes;
    {
        tests::FaultInjection recording;
        copy_tree_verified(folders, temp / L"source", temp / L"copy");
        // Taken out before the recording ends with its scope; the checks below work on this list
        // and cause no entries in it.
        changes = recording.recorded();
    }
    std::map<std::wstring, int> flushes;
    std::set<std::wstring> waiting;  // created, not yet flushed
    std::size_t most_waiting = 0;
    for (const tests::RecordedChange& change : changes) {
        if (change.call == tests::ChangeCall::create_file) waiting.insert(change.path);
        if (change.call == tests::ChangeCall::write_file) {
            // The lookup also enters the path with a count of 0. A file that is written but never
            // flushed therefore stays in the map and fails the check for exactly one flush below.
            EXPECT_EQ(flushes[change.path], 0) << "written after its flush: " << wide_to_utf8(change.path);
        }
        if (change.call == tests::ChangeCall::flush) {
            ++flushes[change.path];
            // erase gives 1 only for a file that was created and is not yet flushed, so a second
            // flush of the same file fails here too.
            EXPECT_EQ(waiting.erase(change.path), 1u) << "flushed before its creation: " << wide_to_utf8(change.path);
        }
        most_waiting = std::max(most_waiting, waiting.size());
    }
    EXPECT_EQ(flushes.size(), count);
    for (const auto& [path, times] : flushes) EXPECT_EQ(times, 1) << wide_to_utf8(path);
    EXPECT_TRUE(waiting.empty());
    // Equality checks both sides: a larger number would mean more open files than a run allows, a
    // smaller one that the files are not gathered into full runs. Flushing each file right after
    // writing it would give 1.
    EXPECT_EQ(most_waiting, flush_run_files);
    EXPECT_EQ(tests::snapshot_tree(temp / L"copy"), tests::snapshot_tree(temp / L"source"));
}

// A flush that fails, in a run after the first, fails the copy with both paths of that file.
TEST(EmbeddedCopy, FailedFlushOfALaterRunIsReportedWithBothPaths)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    make_tree_of_files(temp / L"source", 2 * flush_run_files + 10);
    // which file a flush of the second run flushes, from a copy recorded before
    std::wstring relative;
    {
        tests::FaultInjection recording;
        copy_tree_verified(folders, temp / L"source", temp / L"copy1");
        std::size_t flushes = 0;
        // The count goes up for flushes alone, because && skips the increment for other calls.
        // Flush number flush_run_files + 5 is the fifth of the second run. Taking its path from a
        // recorded copy avoids assuming the order in which files are copied.
        for (const tests::RecordedChange& change : recording.recorded())
            if (change.call == tests::ChangeCall::flush && ++flushes == flush_run_files + 5)
                relative = change.path.substr(change.path.find(L"\\copy1\\") + 7);
    }
    // An empty name would turn the pattern below into the bare folder "\\copy2\\" and the test
    // would no longer aim at one file.
    ASSERT_FALSE(relative.empty());
    tests::FaultInjection faults;
    faults.fail({tests::ChangeCall::flush, L"\\copy2\\" + relative});
    EXPECT_EQ(failure_text([&] { copy_tree_verified(folders, temp / L"source", temp / L"copy2"); }),
              L"Ошибка файловой системы Windows (5) " + display_path(long_path(temp / (L"source\\" + relative))) +
                  L" " + display_path(long_path(temp / (L"copy2\\" + relative))));
}

TEST(MovePackageFolder, MovesTheWholeFolderAndCreatesTheParent)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    make_small_tree(temp / L"from");
    // The snapshot has to be taken before the move, as the source no longer exists afterwards.
    const auto content = tests::snapshot_tree(temp / L"from");
    move_folder(folders, temp / L"from", temp / L"new\\to", messages::package_move_failed);
    EXPECT_FALSE(tests::exists(temp / L"from"));
    EXPECT_EQ(tests::snapshot_tree(temp / L"new\\to"), content);
}

TEST(MovePackageFolder, FailuresNameBothPathsAsGiven)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    make_small_tree(temp / L"from");
    tests::write_file(temp / L"to\\keep.txt", "keep");
    const auto from = tests::snapshot_tree(temp / L"from");
    // An existing destination is refused, not merged into or replaced. The paths stand in the
    // message as the caller wrote them, unlike those of the tree copy, which pass through
    // long_path and display_path.
    EXPECT_EQ(failure_text([&] { move_folder(folders, temp / L"from", temp / L"to", messages::package_move_failed); }),
              messages::package_move_failed + (temp / L"from") + L" → " + (temp / L"to"));
    EXPECT_EQ(failure_text([&] { move_folder(folders, temp / L"missing", temp / L"other", messages::package_move_failed); }),
              messages::package_move_failed + (temp / L"missing") + L" → " + (temp / L"other"));
    tests::make_directory_link(temp / L"to", temp / L"link");
    // A link among the destination's parents is reported with the link's path and its own message,
    // not with the caller's package_move_failed.
    EXPECT_EQ(failure_text([&] { move_folder(folders, temp / L"from", temp / L"link\\inner", messages::package_move_failed); }),
              messages::path_through_link + (temp / L"link"));
    tests::FaultInjection faults;
    faults.fail({tests::ChangeCall::move, L"\\moved"});
    EXPECT_EQ(failure_text([&] { move_folder(folders, temp / L"from", temp / L"moved", messages::package_move_failed); }),
              messages::package_move_failed + (temp / L"from") + L" → " + (temp / L"moved"));
    // After all four failures the source is whole and the destinations are as before: a failed
    // move must leave the package where it was.
    EXPECT_EQ(tests::snapshot_tree(temp / L"from"), from);
    EXPECT_EQ(tests::list_tree(temp / L"to"), std::vector<std::string>{"keep.txt"});
    EXPECT_FALSE(tests::exists(temp / L"moved"));
}

// A file of a package tree with a second name (a hard link to a file the user may not read, say)
// is refused by the digest and by the copy, and its bytes land nowhere.
TEST(EmbeddedCopy, HardLinkedFileIsRefusedAndNotCopied)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    const std::wstring source = temp / L"source";
    make_small_tree(source);
    tests::write_file(temp / L"secret.txt", "secret");
    tests::make_hard_link(temp / L"secret.txt", source + L"\\Editor\\Extra.cs");
    // The name inside the package is reported, not the file's other name outside it.
    const std::wstring refusal = messages::hard_linked_file + display_path(long_path(source + L"\\Editor\\Extra.cs"));
    EXPECT_EQ(failure_text([&] { tree_digest(folders, source); }), refusal);
    EXPECT_EQ(failure_text([&] { copy_tree_verified(folders, source, temp / L"copy"); }), refusal);
    // The refusal may come after other files were copied, so the test does not demand an empty
    // destination; it checks that no file there holds the secret bytes. Names ending in a slash
    // are folders and cannot be read.
    for (const std::string& name : tests::list_tree(temp / L"copy"))
        if (name.back() != '/') EXPECT_NE(tests::read_file(temp / (L"copy\\" + utf8_to_wide(name))), "secret") << name;
}
