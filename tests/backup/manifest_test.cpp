/*
 * Checks the text form of a backup manifest from both sides. The writer tests fill a manifest in
 * memory and compare the exact text; the reader tests set up a demo installation on disk, read its
 * manifest back and compare it with the one the demo holds in memory. To damage a manifest, a test
 * splits the file into lines, changes lines or single fields by index, joins them and writes the
 * file back before reading. Those indexes follow the line layout of the manifest version the demo
 * was made with, so a change of layout moves them. Refusal tests also compare snapshots of the
 * demo's folder, because a refused backup must leave the disk as it was.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "backup/manifest.h"
#include "install/restore.h"
#include "backup_fixture.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "files/operation_lock.h"
#include "files/trees.h"
#include "packages/package_list.h"

using namespace kelvane;
using kelvane::tests::InstalledDemo;

namespace {

// Three digests of 64 characters that differ only in their letter, so a saved, installed, source
// or translated digest written in the wrong place shows up in the compared text.
const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');
const std::string digest_c(64, 'c');

// Cuts at line feeds only, so a carriage return would stay at the end of its line. A final line
// feed adds no empty last element, while blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b". The line counts asserted further down depend on this.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // When no line feed is left, end is npos and the length end - start is still far larger
        // than the rest of the text, so substr takes everything up to the end.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Ends each line with a line feed, the last one included, so it undoes split_lines for a text that
// ends in one.
std::string join_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Field `index` (0-based) of an entry or copy line, as written (quotes included).
std::string field(const std::string& line, size_t index) { return split_fields(line, ' ').at(index); }

// Rebuilds the line with a single space between fields. The value goes in as given, so the caller
// supplies quotes and escapes where the field needs them. An index past the last field throws from
// at() instead of leaving the line unchanged, which would make a damage case test nothing.
std::string with_field(const std::string& line, size_t index, const std::string& value)
{
    std::vector<std::string> fields = split_fields(line, ' ');
    fields.at(index) = value;
    std::string joined;
    for (size_t i = 0; i < fields.size(); ++i) joined += (i > 0 ? " " : "") + fields[i];
    return joined;
}

// Compares a manifest read from disk with the one the demo holds in memory. The two are not equal
// member by member: the written side carries file contents, the read side only paths to the saved
// copies. Targets and copy sources are not compared here; the test for version 6 checks those
// itself.
void expect_same_manifest(const BackupManifest& read, const BackupManifest& written)
{
    EXPECT_EQ(read.editor_folder, written.editor_folder);
    EXPECT_EQ(read.project_folder, written.project_folder);
    EXPECT_EQ(read.editor_version, written.editor_version);
    EXPECT_EQ(read.allow_other_version, written.allow_other_version);
    // The size checks are fatal because the loops index both lists with the same i. A fatal
    // failure leaves only this function, so the calling test still runs on.
    ASSERT_EQ(read.entries.size(), written.entries.size());
    for (size_t i = 0; i < read.entries.size(); ++i) {
        EXPECT_EQ(read.entries[i].target_path, written.entries[i].target_path) << i;
        EXPECT_EQ(read.entries[i].existed, written.entries[i].existed) << i;
        // a saved state is named by its saved copy, never read into memory
        EXPECT_TRUE(read.entries[i].saved_content.empty()) << i;
        // An entry that existed before the installation must point to a saved copy with the
        // original bytes, so that file is read here and compared. For a file the installation
        // added there is nothing to save, and the path must be empty.
        if (written.entries[i].existed)
            EXPECT_EQ(tests::to_bytes(tests::read_file(read.entries[i].saved_copy)), written.entries[i].saved_content) << i;
        else
            EXPECT_TRUE(read.entries[i].saved_copy.empty()) << i;
        EXPECT_TRUE(read.entries[i].new_content.empty()) << i;
        EXPECT_EQ(read.entries[i].saved_digest, written.entries[i].saved_digest) << i;
        EXPECT_EQ(read.entries[i].installed_digest, written.entries[i].installed_digest) << i;
        EXPECT_EQ(read.entries[i].package_path, written.entries[i].package_path) << i;
    }
    ASSERT_EQ(read.package_copies.size(), written.package_copies.size());
    for (size_t i = 0; i < read.package_copies.size(); ++i) {
        EXPECT_EQ(read.package_copies[i].package_name, written.package_copies[i].package_name);
        EXPECT_EQ(read.package_copies[i].source_tree_digest, written.package_copies[i].source_tree_digest);
        EXPECT_EQ(read.package_copies[i].translated_tree_digest, written.package_copies[i].translated_tree_digest);
        EXPECT_TRUE(read.package_copies[i].source_folder.empty());
    }
    EXPECT_EQ(read.made_by, written.made_by);
    EXPECT_EQ(read.sequence, written.sequence);
    ASSERT_EQ(read.packages.size(), written.packages.size());
    for (size_t i = 0; i < read.packages.size(); ++i) {
        EXPECT_EQ(read.packages[i].name, written.packages[i].name);
        EXPECT_EQ(read.packages[i].version, written.packages[i].version);
    }
}

// A hand-written manifest of an older version, with the demo's folders filled in.
std::string fixture_manifest(const std::wstring& name, const InstalledDemo& demo)
{
    std::string text = tests::read_file(tests::source_path(L"tests/backup/fixtures/" + name));
    // Puts the folder in as the manifest spells it, with its escapes but without the surrounding
    // quotes, so the fixture text must have its own quotes around the mark. The search starts
    // again from the beginning after each replacement and stops when no mark is left, which covers
    // a mark that occurs more than once.
    const auto fill = [&](const std::string& mark, const std::wstring& folder) {
        const std::string field = tests::quoted(folder);
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), field.substr(1, field.size() - 2));
    };
    fill("@EDITOR@", demo.editor_folder);
    fill("@PROJECT@", demo.project_folder);
    return text;
}

// Moves a folder away and puts a directory link to it in its place.
void replace_by_link(const tests::TempFolder& temp, const std::wstring& folder)
{
    // The folder has to be moved first, since the link takes over its name. Its content stays
    // reachable through the link, so a refusal afterwards is due to the link and not to missing
    // files.
    const std::wstring moved = temp / (L"moved-" + last_component(folder));
    ASSERT_TRUE(MoveFileW(folder.c_str(), moved.c_str()));
    tests::make_directory_link(moved, folder);
}

}  // namespace

// Pins the exact text for two file entries. Quotes and backslashes inside a field get a backslash
// before them, so C:\Unity "6000"\Editor is written as "C:\\Unity \"6000\"\\Editor". An absent
// project is written as an empty quoted field and not left out, which keeps the later lines in
// place.
TEST(WriteManifest, WithoutProjectGivesNineLinesWithEscapedFields)
{
    BackupManifest manifest;
    manifest.editor_folder = L"C:\\Unity \"6000\"\\Editor";
    manifest.editor_version = L"6000.4.4f1";
    manifest.allow_other_version = true;
    BackupEntry catalogue;
    catalogue.existed = true;
    catalogue.saved_digest = digest_a;
    catalogue.installed_digest = digest_b;
    // These three members exist only in memory. They are filled with text that would be noticed in
    // the output, which proves that the writer takes the target's base and relative path and
    // leaves out contents and the absolute path.
    catalogue.saved_content = tests::to_bytes("never written");
    catalogue.new_content = "never written";
    catalogue.target_path = L"C:\\never\\written";
    catalogue.target = {TargetBase::editor_folder, L"Data\\Localization\\ru.po"};
    // Leaves existed and saved_digest at their defaults, the state of a file the installation
    // added: its line starts with 0 and has an empty quoted saved digest.
    BackupEntry instructions;
    instructions.installed_digest = digest_c;
    instructions.target = {TargetBase::unity_folder, L"Инструкция-Кельвейн.txt"};
    manifest.entries = {catalogue, instructions};
    manifest.made_by = L"1.1.0.0";
    manifest.sequence = 7;
    EXPECT_EQ(write_manifest(manifest), "KELVANE-BACKUP-6\n"
                                        "\"C:\\\\Unity \\\"6000\\\"\\\\Editor\"\n"
                                        "\"\"\n"
                                        "\"6000.4.4f1\"\n"
                                        "1\n"
                                        "2\n"
                                        "file 1 \"" + digest_a + "\" \"" + digest_b + "\" editor \"Data\\\\Localization\\\\ru.po\"\n"
                                        "file 0 \"\" \"" + digest_c + "\" unity \"Инструкция-Кельвейн.txt\"\n"
                                        "\"1.1.0.0\"\n"
                                        "7\n"
                                        "0\n");
}

// Pins how package files and package copies share one list. The count line is 3, one file entry
// plus two copies, and the file comes before the copies. Digests are quoted in a file line but
// bare in a package line.
TEST(WriteManifest, PackageEntriesAndCopies)
{
    BackupManifest manifest;
    manifest.editor_folder = L"D:\\Юнити\\Editor";
    manifest.project_folder = L"D:\\Проект";
    manifest.editor_version = L"6000.4.4f1_x";
    BackupEntry entry;
    entry.installed_digest = digest_a;
    // Mixes a slash, a backslash and a quote to show both steps: package_file_target turns the
    // path into Packages\a.b\Editor\x"y.cs under the project, and the writer then escapes its
    // backslashes and the quote.
    entry.package_path = "a.b/Editor\\x\"y.cs";
    entry.target = package_file_target(entry.package_path);
    manifest.entries = {entry};
    PackageCopyRequest copy;
    copy.package_name = "com.unity.timeline";
    copy.source_tree_digest = digest_b;
    copy.translated_tree_digest = digest_c;
    copy.source = Target{TargetBase::project_folder, L"Library\\PackageCache\\com.unity.timeline@0123456789ab"};
    copy.source_folder = L"C:\\never\\written";
    // The same copy twice shows that the writer neither merges nor refuses repeats; checking for
    // them is left to the reader. The package list below is likewise written in the order given,
    // with com.unity.timeline ahead of a.b.
    manifest.package_copies = {copy, copy};
    manifest.packages = {{"com.unity.timeline", "1.8.12"}, {"a.b", "1.0.0-pre.1"}};
    const std::string copy_line = "\"com.unity.timeline\" " + digest_b + " " + digest_c +
                                  " project \"Library\\\\PackageCache\\\\com.unity.timeline@0123456789ab\"\n";
    EXPECT_EQ(write_manifest(manifest), "KELVANE-BACKUP-6\n\"D:\\\\Юнити\\\\Editor\"\n\"D:\\\\Проект\"\n\"6000.4.4f1_x\"\n0\n3\n"
                                        "file 0 \"\" \"" + digest_a + "\" project \"Packages\\\\a.b\\\\Editor\\\\x\\\"y.cs\"\n" +
                                        "package " + copy_line + "package " + copy_line +
                                        "\"\"\n0\n2\n\"com.unity.timeline\" \"1.8.12\"\n\"a.b\" \"1.0.0-pre.1\"\n");
}

TEST(ReadManifest, ReadsBackWhatWasWritten)
{
    Folders folders(tests::test_context());
    InstalledDemo demo;
    expect_same_manifest(read_manifest(folders, demo.backup_folder), demo.manifest);
    // A relative spelling of the folder reads the same manifest.
    ASSERT_TRUE(SetCurrentDirectoryW(demo.unity_root.c_str()));
    const BackupManifest relative = read_manifest(folders, L"KelvaneBackups\\" + last_component(demo.backup_folder));
    // The current directory belongs to the whole process, so it is set back before anything else
    // runs. Left inside the demo, it would change how later relative paths resolve, and Windows
    // would not let that directory be removed.
    SetCurrentDirectoryW(tests::program_folder().c_str());
    expect_same_manifest(relative, demo.manifest);
}

TEST(ReadManifest, ReadsBackWhatThisBuildWrites)
{
    Folders folders(tests::test_context());
    tests::DemoOptions options;
    // The demo writes an older format unless told otherwise, so the version under test has to be
    // asked for. The check of the first line guards against comparing the wrong format; rfind with
    // position 0 looks only at the start of the text and so acts as a test for a prefix.
    options.manifest_version = 6;
    InstalledDemo demo(options);
    ASSERT_EQ(tests::read_file(demo.manifest_path()).rfind("KELVANE-BACKUP-6\n", 0), 0u);
    const BackupManifest read = read_manifest(folders, demo.backup_folder);
    expect_same_manifest(read, demo.manifest);
    // The shared comparison looks at the resolved target_path only. Version 6 also records the
    // base folder and the relative path apart from each other, and those must survive the round
    // trip too.
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
        EXPECT_EQ(read.entries[i].target.base, demo.manifest.entries[i].target.base) << i;
        EXPECT_EQ(read.entries[i].target.relative, demo.manifest.entries[i].target.relative) << i;
    }
    // the copy names the folder it was made from, and nothing of that folder is saved
    ASSERT_EQ(read.package_copies.size(), 1u);
    EXPECT_EQ(read.package_copies[0].source.base, TargetBase::project_folder);
    EXPECT_EQ(read.package_copies[0].source.relative, L"Library\\PackageCache\\" + utf8_to_wide(tests::copied_package));
    EXPECT_FALSE(tests::exists(demo.layout().saved_package(utf8_to_wide(tests::copied_package))));
    // Reading correctly is not enough: the restore has to bring back the state from before the
    // installation. The backup folder is left out of the snapshot because it did not exist in that
    // form beforehand.
    run_restore(demo.backup_folder, tests::test_context());
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
}

TEST(ReadManifest, CarriageReturnsAndBlankLinesReadLikeLineFeeds)
{
    Folders folders(tests::test_context());
    InstalledDemo demo;
    std::string text = tests::read_file(demo.manifest_path());
    std::string crlf;
    // Turns each line feed into a carriage return and line feed. The write below adds two more
    // line ends and a line of blanks, which must not count as extra data after the last field.
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    tests::write_file(demo.manifest_path(), crlf + "\r\n \t\r\n");
    expect_same_manifest(read_manifest(folders, demo.backup_folder), demo.manifest);
}

// Fields are read one after another whatever separates them; an unquoted field is a plain word
// and a backslash makes any following byte literal.
TEST(ReadManifest, AcceptsAnySpellingOfTheFields)
{
    Folders folders(tests::test_context());
    InstalledDemo demo;
    std::vector<std::string> lines = split_lines(tests::read_file(demo.manifest_path()));
    // A backslash before a dot, which needs no escape, must read as the plain dot, so this is
    // still 6000.4.4f1.
    lines[3] = "\"6000\\.4\\.4f1\"";
    // Skips the opening quote and takes the 64 characters of the digest, which leaves out the
    // closing quote as well.
    const std::string unquoted_digest = field(lines[6], 1).substr(1, 64);
    lines[6] = with_field(lines[6], 1, unquoted_digest);
    std::string text;
    // The header keeps its plain line feed. After it, odd lines end in a tab, a space and a
    // vertical tab with no line feed at all, and even lines in a form feed and two line feeds, so
    // fields of neighbouring lines run together on one line and the values must still be the same.
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i == 0 ? "\n" : i % 2 ? "\t \v" : "\f\n\n");
    tests::write_file(demo.manifest_path(), text);
    expect_same_manifest(read_manifest(folders, demo.backup_folder), demo.manifest);
}

TEST(ReadManifest, WithoutProjectAndPackages)
{
    Folders folders(tests::test_context());
    tests::DemoOptions options = tests::without_project();
    // With no earlier catalogue there is nothing to save for entry 0. Saved copies are numbered by
    // entry and not packed together, so the folder holds 1.original and no file for 0.
    options.catalogue_existed = false;
    InstalledDemo demo(options);
    const BackupManifest read = read_manifest(folders, demo.backup_folder);
    expect_same_manifest(read, demo.manifest);
    EXPECT_FALSE(tests::exists(demo.layout().saved_copy(0)));
    EXPECT_EQ(tests::list_tree(demo.backup_folder), (std::vector<std::string>{"1.original", "manifest.txt", "status.txt"}));
}

// A package file that the running build's package list does not name, or whose installed digest
// is not the list's, is read as the backup records it: the restore then finds the file as it is and
// refuses only where it no longer holds what the installation wrote.
TEST(ReadManifest, PackageFilesAreTakenAsTheBackupRecordsThem)
{
    Folders folders(tests::test_context());
    // Each case changes one field of one package file line. In the demo's default format a file
    // line has the fields existed, saved digest, installed digest and package path, numbered 0 to
    // 3.
    const struct {
        const char* name;
        std::size_t line;
        int field;
        std::string value;
        std::wstring target;  // relative to the project's Packages folder
    } cases[] = {
        {"a file the list does not name", 9, 3, "\"com.unity.burst/Editor/Missing.cs\"",
         L"com.unity.burst\\Editor\\Missing.cs"},
        {"an installed digest the list does not give", 10, 2, std::string(64, 'a'),
         L"com.unity.burst\\Editor\\BurstLocalizationRu.cs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledDemo demo;
        std::vector<std::string> lines = split_lines(tests::read_file(demo.manifest_path()));
        lines[c.line] = with_field(lines[c.line], c.field, c.value);
        tests::write_file(demo.manifest_path(), join_lines(lines));
        const BackupManifest read = read_manifest(folders, demo.backup_folder);
        const std::wstring target = demo.project_folder + L"\\Packages\\" + c.target;
        EXPECT_EQ(read.entries[c.line - 6].target_path, target);
        const auto before = tests::snapshot_tree(demo.temp.path());
        // The reader has accepted the manifest by now; this refusal comes from the restore
        // comparing the file on disk with the recorded digest. Its message names the full target
        // path.
        EXPECT_EQ(tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), tests::changed_file + target);
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
    }
}

// Versions 1 to 3, written by hand to their formats, over the files an installation left.
TEST(ReadManifest, OlderVersionsFromHandWrittenFiles)
{
    Folders folders(tests::test_context());
    struct Case {
        const wchar_t* file;
        bool project;
        bool package_files;
        bool consent;
    };
    // The demo's options must match what the fixture describes, because the fixture's entries are
    // checked against the files and saved copies this installation leaves. The first case has no
    // project, the second adds one along with consent, and the third adds package files.
    for (const Case& c : {Case{L"manifest-v1.txt", false, false, false}, Case{L"manifest-v2.txt", true, false, true},
                          Case{L"manifest-v3.txt", true, true, false}}) {
        SCOPED_TRACE(wide_to_utf8(c.file));
        tests::DemoOptions options;
        options.project = c.project;
        options.package_files = c.package_files;
        options.package_copy = false;
        InstalledDemo demo(options);
        tests::write_file(demo.manifest_path(), fixture_manifest(c.file, demo));
        // The expectation starts from the demo's own manifest, then takes over what the fixture
        // text says or cannot say: consent comes from the fixture, and the package list is empty.
        BackupManifest expected = demo.manifest;
        expected.allow_other_version = c.consent;
        expected.packages.clear();  // recorded from version 5 on
        expect_same_manifest(read_manifest(folders, demo.backup_folder), expected);

        run_restore(demo.backup_folder, tests::test_context());
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path(), tests::outside_backups), demo.before_installation);
    }
}

TEST(ReadManifest, VersionOneTakesTheVersionUnityReportsNow)
{
    Folders folders(tests::test_context());
    tests::DemoOptions options = tests::without_project();
    options.unity_variant = L"6000_4_4f1_abc123";
    options.editor_version = L"6000.4.4f1_abc123";
    InstalledDemo demo(options);
    tests::write_file(demo.manifest_path(), fixture_manifest(L"manifest-v1.txt", demo));
    const BackupManifest read = read_manifest(folders, demo.backup_folder);
    EXPECT_EQ(read.editor_version, L"6000.4.4f1_abc123");
    EXPECT_FALSE(read.allow_other_version);

    // Version 2 records its version, which no longer matches.
    std::string v2 = fixture_manifest(L"manifest-v1.txt", demo);
    // Builds a version 2 text from the version 1 fixture. The header is 16 characters long. The
    // five characters found next are the empty project field, its line feed, the count 2 and its
    // line feed; the replacement puts a version and a consent line between project and count.
    v2.replace(0, 16, "KELVANE-BACKUP-2");
    v2.replace(v2.find("\"\"\n2\n"), 5, "\"\"\n\"6000.4.4f1\"\n1\n2\n");
    tests::write_file(demo.manifest_path(), v2);
    // The recorded 6000.4.4f1 differs from the 6000.4.4f1_abc123 that the demo's editor reports.
    // The consent written as 1 does not excuse this: it allows an unsupported version, not a
    // change of version since the backup.
    EXPECT_EQ(tests::failure_text([&] { read_manifest(folders, demo.backup_folder); }),
              messages::editor_version_changed);
}

TEST(ReadManifest, VersionOneNeedsTheSupportedVersionWithoutConsent)
{
    Folders folders(tests::test_context());
    tests::DemoOptions options = tests::without_project();
    options.unity_variant = L"2022_3_1f1";
    options.editor_version = L"2022.3.1f1";
    options.allow_other_version = true;  // the installation ran with consent; version 1 cannot carry it
    InstalledDemo demo(options);
    tests::write_file(demo.manifest_path(), fixture_manifest(L"manifest-v1.txt", demo));
    // Without a recorded version or consent, the version found in the editor is judged as if no
    // consent had been given, and the message ends with that version.
    EXPECT_EQ(tests::failure_text([&] { read_manifest(folders, demo.backup_folder); }),
              std::wstring(messages::unsupported_editor_version) + L"2022.3.1f1");
}

// A damaged backup: the restore refuses with the exact message and changes nothing on disk.
TEST(ReadManifest, DamagedManifestsAreRefusedBeforeAnythingChanges)
{
    Folders folders(tests::test_context());
    using Lines = std::vector<std::string>;
    // One way to break a backup. damage may edit the lines, the files on disk or both, and message
    // is worked out from the demo because many messages contain a path of that demo's folder.
    struct Case {
        const char* name;
        std::function<void(Lines&, InstalledDemo&)> damage;
        std::function<std::wstring(const InstalledDemo&)> message;
    };
    // Wraps a fixed text as a message function. The inner lambda keeps its own copy of the text,
    // since the parameter is gone by the time a case is run.
    const auto says = [](std::wstring text) { return [text](const InstalledDemo&) { return text; }; };
    const auto format = says(messages::unknown_backup_format);
    const auto header = says(messages::manifest_damaged);
    const auto file_list = says(messages::backup_file_list_damaged);
    const auto entry = says(messages::backup_entry_damaged);
    const auto package_file = says(messages::unknown_or_repeated_package_file);
    const auto copy_list = says(messages::package_copy_list_damaged);
    const auto copy = says(messages::unknown_package_copy);
    const auto link_message = [](std::function<std::wstring(const InstalledDemo&)> folder) {
        return [folder](const InstalledDemo& demo) {
            return messages::path_through_link + folder(demo);
        };
    };
    // Character 0 of the field is the opening quote, so erasing character 1 drops the first digit
    // and leaves 63 between intact quotes. The field still parses; only its length is wrong.
    const auto shorten_installed_digest = [](std::string& line) {
        std::string digest = field(line, 2);
        digest.erase(1, 1);
        line = with_field(line, 2, digest);
    };
    const auto saved_package = [](const InstalledDemo& demo) {
        return demo.layout().saved_package(utf8_to_wide(tests::copied_package));
    };
    // Lines of the demo manifest: 0 header, 1 editor, 2 project, 3 version, 4 consent, 5 count,
    // 6-8 standard files, 9 BurstMenu.cs (replaced), 10 BurstLocalizationRu.cs (added),
    // 11 copy count, 12 the copy of com.unity.timeline, 13 the build, 14 the sequence, 15 the count
    // of recorded packages, 16 com.unity.burst, 17 com.unity.timeline.
    const Case cases[] = {
        {"unknown version", [](Lines& l, InstalledDemo&) { l[0] = "KELVANE-BACKUP-7"; }, format},
        {"header only", [](Lines& l, InstalledDemo&) { l.resize(1); }, header},
        {"editor folder not Unity", [](Lines& l, InstalledDemo& d) { l[1] = tests::quoted(d.project_folder); },
         says(messages::not_a_unity_folder)},
        {"other editor version recorded", [](Lines& l, InstalledDemo&) { l[3] = "\"6000.4.4f2\""; },
         says(messages::editor_version_changed)},
        {"project folder not a project", [](Lines& l, InstalledDemo& d) { l[2] = tests::quoted(d.unity_root); },
         says(messages::not_a_project)},
        {"project dropped", [](Lines& l, InstalledDemo&) { l[2] = "\"\""; }, file_list},
        {"two entries with a project", [](Lines& l, InstalledDemo&) { l[5] = "2"; }, file_list},
        {"more entries than a backup can hold", [](Lines& l, InstalledDemo&) { l[5] = "65537"; },
         says(messages::too_many_backup_entries)},
        {"as many entries as the list allows, but missing",
         [](Lines& l, InstalledDemo&) {
             // The count says eleven but the lines stop after the five entries at 6 to 10. The
             // count itself is accepted, and reading fails at the sixth entry, which shows that 11
             // is within the limit.
             l[5] = "11";
             l.resize(11);
         },
         entry},
        // the files of every supported package together, whatever this build's payload lists
        {"as many entries as an installation of every package may hold, but missing",
         [](Lines& l, InstalledDemo&) {
             // A count this large must pass as well and fail only at the first missing entry. A
             // count of 65537 is refused for its size before any entry is read.
             l[5] = "21400";
             l.resize(11);
         },
         entry},
        {"entries truncated", [](Lines& l, InstalledDemo&) { l.resize(9); }, entry},
        {"package path with ..",
         [](Lines& l, InstalledDemo&) {
             // The path would lead back to the same file if it were resolved. It is refused all
             // the same, so the form of the path counts and not just where it ends up.
             l[9] = with_field(l[9], 3, "\"com.unity.burst/Editor/../Editor/BurstMenu.cs\"");
         },
         package_file},
        {"package path leaving Packages",
         [](Lines& l, InstalledDemo&) { l[10] = with_field(l[10], 3, "\"../Assets/Editor/KelvaneMenuFix.cs\""); },
         package_file},
        {"package path with backslashes",
         [](Lines& l, InstalledDemo&) {
             // The four backslashes in the source are two in the manifest and one in the path. A
             // package path must use slashes.
             l[9] = with_field(l[9], 3, "\"com.unity.burst\\\\Editor\\\\BurstMenu.cs\"");
         },
         package_file},
        {"same package file twice", [](Lines& l, InstalledDemo&) { l[10] = l[9]; }, package_file},
        {"saved digest of another file",
         [](Lines& l, InstalledDemo&) { l[9] = with_field(l[9], 1, field(l[6], 1)); }, says(messages::saved_copy_damaged)},
        {"replaced package file recorded as absent",
         [](Lines& l, InstalledDemo&) { l[9] = with_field(with_field(l[9], 0, "0"), 1, "\"\""); },
         says(messages::absent_mark_damaged)},
        {"saved copy edited",
         [](Lines&, InstalledDemo& d) { tests::write_file(d.layout().saved_copy(1), "edited\n"); },
         says(messages::saved_copy_damaged)},
        {"saved digest swapped", [](Lines& l, InstalledDemo&) { l[6] = with_field(l[6], 1, field(l[7], 1)); },
         says(messages::saved_copy_damaged)},
        {"saved copy missing",
         [](Lines&, InstalledDemo& d) { ASSERT_TRUE(DeleteFileW((d.layout().saved_copy(0)).c_str())); },
         [](const InstalledDemo& d) { return messages::cannot_read + display_path(long_path(d.layout().saved_copy(0))); }},
        {"installed digest one short", [&](Lines& l, InstalledDemo&) { shorten_installed_digest(l[6]); },
         says(messages::installed_digest_damaged)},
        // a malformed field is refused where it stands: after the checks of the entries before it
        {"saved copy missing before a short digest",
         [&](Lines& l, InstalledDemo& d) {
             // Entry 0 has lost its saved copy and entry 1 has the malformed digest, so the
             // missing file is reported. The next case turns the two around and the digest is
             // reported.
             ASSERT_TRUE(DeleteFileW((d.layout().saved_copy(0)).c_str()));
             shorten_installed_digest(l[7]);
         },
         [](const InstalledDemo& d) { return messages::cannot_read + display_path(long_path(d.layout().saved_copy(0))); }},
        {"short digest before a missing saved copy",
         [&](Lines& l, InstalledDemo& d) {
             ASSERT_TRUE(DeleteFileW((d.layout().saved_copy(1)).c_str()));
             shorten_installed_digest(l[6]);
         },
         says(messages::installed_digest_damaged)},
        {"copy count missing", [](Lines& l, InstalledDemo&) { l.resize(11); }, copy_list},
        {"more copies than a backup can hold", [](Lines& l, InstalledDemo&) { l[11] = "257"; }, copy_list},
        {"copy line missing", [](Lines& l, InstalledDemo&) { l[11] = "2"; }, copy},
        {"copy of an unknown package", [](Lines& l, InstalledDemo&) { l[12] = with_field(l[12], 0, "\"com.unity.other\""); },
         copy},
        {"copy of a package whose version is not recorded",
         [](Lines& l, InstalledDemo&) {
             // Keeps com.unity.burst as the only recorded package and drops com.unity.timeline.
             // The count is lowered to match, so the list itself is sound and the refusal comes
             // from the copy that has no recorded version.
             l[15] = "1";
             l.pop_back();
         },
         copy},
        {"package file of a package whose version is not recorded",
         [](Lines& l, InstalledDemo&) {
             // The reverse of the case before: com.unity.burst goes and com.unity.timeline stays,
             // so the file entries of com.unity.burst are refused, although the package list
             // stands after them in the manifest.
             l[15] = "1";
             l.erase(l.begin() + 16);
         },
         package_file},
        {"copy of a package with a name no package has",
         [](Lines& l, InstalledDemo&) {
             // A package name becomes part of a folder path, so one that climbs out of its folder
             // must be refused as a name.
             l[12] = with_field(l[12], 0, "\"../Assets\"");
         },
         copy},
        {"recorded package named twice", [](Lines& l, InstalledDemo&) { l[17] = l[16]; }, header},
        {"recorded packages cut short", [](Lines& l, InstalledDemo&) { l[15] = "3"; }, header},
        {"saved package edited",
         [](Lines&, InstalledDemo& d) { tests::write_file(d.layout().saved_package(L"com.unity.timeline") + L"\\x", ""); },
         says(std::wstring(messages::saved_package_changed) + L"com.unity.timeline")},
        {"saved package missing",
         [&](Lines&, InstalledDemo& d) { ASSERT_TRUE(MoveFileW(saved_package(d).c_str(), (d.temp / L"away").c_str())); },
         [&](const InstalledDemo& d) { return messages::package_folder_missing + display_path(long_path(saved_package(d))); }},
        {"copy of a package that also has file entries",
         [](Lines& l, InstalledDemo& d) {
             const std::wstring saved = d.layout().saved_package(L"com.unity.burst");
             Folders folders(tests::test_context());
             const std::string digest = copy_tree_verified(folders, tests::source_path(L"demo/packages/original/com.unity.burst"), saved);
             l[12] = "\"com.unity.burst\" " + digest + " " + field(l[12], 2);
         },
         says(messages::overlapping_backup_entries)},
        {"stray word at the end", [](Lines& l, InstalledDemo&) { l.push_back("extra"); },
         says(messages::extra_manifest_data)},
        // without its manifest the folder is no backup at all
        {"manifest missing",
         [](Lines&, InstalledDemo& d) { ASSERT_TRUE(MoveFileW(d.manifest_path().c_str(), (d.temp / L"away").c_str())); },
         [](const InstalledDemo& d) { return messages::not_a_backup_folder + display_path(d.backup_folder); }},
        {"backup folder replaced by a directory link",
         [](Lines&, InstalledDemo& d) { replace_by_link(d.temp, d.backup_folder); },
         link_message([](const InstalledDemo& d) { return d.backup_folder; })},
        {"editor folder replaced by a directory link",
         [](Lines&, InstalledDemo& d) { replace_by_link(d.temp, d.editor_folder); },
         link_message([](const InstalledDemo& d) { return d.editor_folder; })},
        {"package folder replaced by a directory link",
         [](Lines&, InstalledDemo& d) { replace_by_link(d.temp, d.project_folder + L"\\Packages\\com.unity.burst"); },
         link_message([](const InstalledDemo& d) { return d.project_folder + L"\\Packages\\com.unity.burst"; })},
        {"Assets\\Editor replaced by a directory link",
         [](Lines&, InstalledDemo& d) { replace_by_link(d.temp, d.project_folder + L"\\Assets\\Editor"); },
         link_message([](const InstalledDemo& d) { return d.project_folder + L"\\Assets\\Editor"; })},
        {"saved package replaced by a directory link",
         [&](Lines&, InstalledDemo& d) { replace_by_link(d.temp, saved_package(d)); }, link_message(saved_package)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledDemo demo;
        Lines lines = split_lines(tests::read_file(demo.manifest_path()));
        // The cases address lines by fixed index. Should the demo's manifest gain or lose a line,
        // this stops the test before cases damage the wrong line and pass or fail for another
        // reason.
        ASSERT_EQ(lines.size(), 18u);
        c.damage(lines, demo);
        // An ASSERT inside a damage function leaves only that lambda. Without this check the test
        // would go on with a demo that was not damaged as intended.
        if (HasFatalFailure()) return;
        // One case moves the manifest away, and writing it again here would undo that damage.
        if (tests::exists(demo.manifest_path())) tests::write_file(demo.manifest_path(), join_lines(lines));
        // Taken after the damage, so the comparison at the end shows only what reading and
        // restoring did.
        const auto before = tests::snapshot_tree(demo.temp.path());
        EXPECT_EQ(tests::failure_text([&] { read_manifest(folders, demo.backup_folder); }), c.message(demo));
        // The restore must give the same message as the reader alone, so the manifest is refused
        // before the restore reaches any step of its own that could fail differently.
        EXPECT_EQ(tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), c.message(demo));
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
    }
}

// A restore reads the saved packages of an earlier build's backup only once its lock is taken: while
// another run holds the lock, that run is named and nothing is read beyond the manifest; once the
// lock is free, the changed saved package is refused by its name. Asked to, the reader leaves them
// to the restore.
TEST(ReadManifest, SavedPackagesAreReadOnceTheRestoreHoldsItsLock)
{
    InstalledDemo demo;
    // An extra empty file changes the digest of the saved package's tree, while the manifest stays
    // intact. The damage can therefore be found only by reading the saved package.
    tests::write_file(demo.layout().saved_package(L"com.unity.timeline") + L"\\x", "");
    const auto before = tests::snapshot_tree(demo.temp.path());
    {
        Folders folders(tests::test_context());
        // Stands in for another running restore. The mutex is created without being owned, so its
        // existence under this name is what makes the restore refuse. The name is derived from the
        // Unity root, and the Global prefix makes it visible across sessions.
        const HANDLE other =
            CreateMutexW(nullptr, FALSE, (L"Global\\" + operation_lock_name(folders, demo.unity_root)).c_str());
        EXPECT_EQ(tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), messages::operation_running + demo.unity_root);
        // Closing the last handle destroys the mutex, which frees the lock for the restore further
        // down.
        CloseHandle(other);
    }
    Folders folders(tests::test_context());
    // With after_lock the reader passes over the edited package, and an empty text means that
    // nothing failed. The plain call below checks saved packages at once and reports the change.
    EXPECT_EQ(tests::failure_text([&] {
                  read_manifest(folders, demo.backup_folder, ManifestReading::restore, SavedPackages::after_lock);
              }),
              L"");
    const std::wstring changed = std::wstring(messages::saved_package_changed) + L"com.unity.timeline";
    EXPECT_EQ(tests::failure_text([&] { read_manifest(folders, demo.backup_folder); }), changed);
    EXPECT_EQ(tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), changed);
    EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
}

// A damaged version 6 manifest: every change names its kind, its base folder and its target, and
// a target the installation could not have written is refused before anything changes.
TEST(ReadManifest, DamagedChangesOfThisBuildAreRefusedBeforeAnythingChanges)
{
    // In a version 6 file line the fields are kind, existed, saved digest, installed digest, base
    // and target, numbered 0 to 5. They sit one place further right than in the older format
    // because the kind comes first. In a package line the base and path of the source are also
    // fields 4 and 5.
    Folders folders(tests::test_context());
    using Lines = std::vector<std::string>;
    const std::wstring path = messages::backup_path_damaged;
    const std::wstring file_list = messages::backup_file_list_damaged;
    const std::wstring header = messages::manifest_damaged;
    // Lines: 0 header, 1 editor, 2 project, 3 version, 4 consent, 5 count of changes, 6-8 the
    // standard files, 9 BurstMenu.cs, 10 BurstLocalizationRu.cs, 11 the copy of com.unity.timeline,
    // 12 the build, 13 the sequence, 14 the count of recorded packages, 15-16 the packages.
    const struct {
        const char* name;
        std::function<void(Lines&)> damage;
        std::wstring message;
    } cases[] = {
        {"unknown kind of change", [](Lines& l) { l[6] = with_field(l[6], 0, "folder"); }, header},
        {"file after a package copy", [](Lines& l) { std::swap(l[10], l[11]); }, header},
        {"unknown base folder", [](Lines& l) { l[6] = with_field(l[6], 4, "system"); }, path},
        {"target leaving its base", [](Lines& l) { l[7] = with_field(l[7], 5, "\"..\\\\Инструкция-Кельвейн.txt\""); }, path},
        {"absolute target", [](Lines& l) { l[7] = with_field(l[7], 5, "\"C:\\\\Windows\\\\win.ini\""); }, path},
        {"target with a doubled separator",
         [](Lines& l) { l[6] = with_field(l[6], 5, "\"Data\\\\\\\\Localization\\\\ru.po\""); }, path},
        {"target inside the backups", [](Lines& l) { l[7] = with_field(l[7], 5, "\"kelvanebackups\\\\x.txt\""); }, path},
        {"empty target", [](Lines& l) { l[7] = with_field(l[7], 5, "\"\""); }, path},
        {"same target twice, in another case",
         [](Lines& l) { l[7] = with_field(with_field(l[7], 4, "editor"), 5, "\"DATA\\\\LOCALIZATION\\\\RU.PO\""); },
         file_list},
        {"project file without a project", [](Lines& l) { l[2] = "\"\""; }, file_list},
        {"more changes than listed", [](Lines& l) { l[5] = "7"; }, header},
        // a package copy names the folder it was made from, which nothing of the backup holds
        {"copy without its source", [](Lines& l) { l[11] = l[11].substr(0, l[11].rfind(" project ")); },
         messages::unknown_package_copy},
        {"copy source in an unknown base folder", [](Lines& l) { l[11] = with_field(l[11], 4, "cache"); },
         messages::unknown_package_copy},
        {"copy source leaving its base",
         [](Lines& l) { l[11] = with_field(l[11], 5, "\"..\\\\Library\\\\PackageCache\\\\com.unity.timeline\""); },
         messages::unknown_package_copy},
        {"empty copy source", [](Lines& l) { l[11] = with_field(l[11], 5, "\"\""); }, messages::unknown_package_copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tests::DemoOptions options;
        options.manifest_version = 6;
        InstalledDemo demo(options);
        Lines lines = split_lines(tests::read_file(demo.manifest_path()));
        ASSERT_EQ(lines.size(), 17u);
        c.damage(lines);
        tests::write_file(demo.manifest_path(), join_lines(lines));
        const auto before = tests::snapshot_tree(demo.temp.path());
        EXPECT_EQ(tests::failure_text([&] { read_manifest(folders, demo.backup_folder); }), c.message);
        EXPECT_EQ(tests::failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), c.message);
        EXPECT_EQ(tests::snapshot_tree(demo.temp.path()), before);
    }
}
