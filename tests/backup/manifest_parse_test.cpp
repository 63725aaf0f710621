// The text of manifest.txt, parsed without a disk: versions, fields, quoting, counts, and where
// the first malformed field stands.
#include <gtest/gtest.h>

#include "backup/manifest.h"
#include "foundation/messages.h"
#include "foundation/text.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

// Three different digests of valid length, so that a saved digest read as an installed one, or
// taken from the wrong entry, shows up in a comparison.
const std::string a64(64, 'a');
const std::string b64(64, 'b');
const std::string c64(64, 'c');

// Adds quotes but escapes nothing, so it suits digests and package paths with forward slashes.
// Text with backslashes or quotes has to be escaped by the caller, as header does.
std::string quoted(const std::string& field) { return "\"" + field + "\""; }

// The header of a version 4 manifest with a project and `count` entries.
std::string header(std::size_t count)
{
    // After the version line come the editor folder, the project, the editor version, the consent
    // flag and the entry count. In the file each backslash of a path is doubled and the quotes
    // inside the project name are escaped, so the parser has both kinds of escape to undo.
    return "KELVANE-BACKUP-4\n\"C:\\\\Unity\\\\Editor\"\n\"C:\\\\My \\\"project\\\"\"\n\"6000.4.4f1\"\n0\n" +
           std::to_string(count) + "\n";
}

std::string entry(bool existed, const std::string& saved, const std::string& installed, const std::string& path)
{
    // The order is existence flag, saved digest, installed digest, package path. Standard files
    // have an empty path, and a file that did not exist before has an empty saved digest.
    return std::string(existed ? "1 " : "0 ") + quoted(saved) + " " + quoted(installed) + " " + quoted(path) + "\n";
}

// Three standard entries.
std::string standard_entries() { return entry(true, a64, b64, "") + entry(true, b64, c64, "") + entry(false, "", a64, ""); }

// Serves the failures that parse_manifest raises itself, those of the first line and the header.
// Later ones are kept in the records, and fault_of finds them.
std::wstring parse_failure(const std::string& text) { return tests::failure_text([&] { parse_manifest(text); }); }

// Where the parser stopped: the record that holds the first malformed field.
enum class ManifestPart { entry, copy_count, copy, end };

// Flattens a failure kept in the parsed text into values that a table of cases can compare.
struct Fault {
    std::wstring message;  // empty: every field is well formed
    // A manifest without a fault also ends with this value, so the part means something only
    // together with a message that is not empty.
    ManifestPart part = ManifestPart::end;
    std::size_t index = 0;
    bool after_checks = false;  // the record has a value: its checks come before the failure
};

// Turns a kept failure into its message by raising it inside failure_text. Without a failure it
// leaves fault untouched and returns false, so the caller can go on to the next record. The caller
// passes has_value because the rest of the text is always reported without one.
template <typename Record>
bool kept_failure(const Outcome<Record>& record, ManifestPart part, std::size_t index, bool has_value, Fault& fault)
{
    if (!record.failed()) return false;
    fault = Fault{tests::failure_text([&] { record.raise(); }), part, index, has_value};
    return true;
}

// Looks through the records in the order they have in the file: entries, copy count, copies, then
// whatever follows. The first failure found is therefore the one that stands earliest in the text.
Fault fault_of(const ManifestText& parsed)
{
    Fault fault;
    for (std::size_t i = 0; i < parsed.entries.size(); ++i)
        if (kept_failure(parsed.entries[i], ManifestPart::entry, i, parsed.entries[i].value.has_value(), fault)) return fault;
    if (kept_failure(parsed.copy_count, ManifestPart::copy_count, 0, parsed.copy_count.value.has_value(), fault))
        return fault;
    for (std::size_t c = 0; c < parsed.copies.size(); ++c)
        if (kept_failure(parsed.copies[c], ManifestPart::copy, c, parsed.copies[c].value.has_value(), fault)) return fault;
    // The result can be ignored: either fault is filled in, or it still has the empty message that
    // means no fault.
    kept_failure(parsed.rest, ManifestPart::end, 0, false, fault);
    return fault;
}

}  // namespace

TEST(ParseManifest, ReadsEveryFieldOfVersionFour)
{
    // Four entries are announced: three standard ones and one file of a package. The 1 after them
    // is the copy count, and the copy line holds a name and two digests.
    const ManifestText parsed = parse_manifest(header(4) + standard_entries() +
                                               entry(false, "", c64, "com.unity.burst/Editor/Menu.cs") + "1\n" +
                                               "\"com.unity.timeline\" " + a64 + " " + b64 + "\n");
    EXPECT_EQ(parsed.version, 4);
    EXPECT_EQ(parsed.editor_folder, L"C:\\Unity\\Editor");
    // The project stays a narrow string at this stage, while the editor folder and version are
    // already wide.
    EXPECT_EQ(parsed.project_text, "C:\\My \"project\"");
    EXPECT_EQ(parsed.editor_version, L"6000.4.4f1");
    EXPECT_FALSE(parsed.allow_other_version);
    ASSERT_EQ(parsed.entry_count, 4u);
    // An assertion that stops the test, because the lines below index into the entries.
    ASSERT_EQ(parsed.entries.size(), 4u);
    EXPECT_TRUE(parsed.entries[0].value->existed);
    EXPECT_EQ(parsed.entries[0].value->saved_digest, a64);
    EXPECT_EQ(parsed.entries[0].value->installed_digest, b64);
    EXPECT_FALSE(parsed.entries[2].value->existed);
    EXPECT_EQ(parsed.entries[2].value->saved_digest, "");
    EXPECT_EQ(parsed.entries[3].value->package_path, "com.unity.burst/Editor/Menu.cs");
    ASSERT_EQ(parsed.copies.size(), 1u);
    EXPECT_EQ(parsed.copies[0].value->package_name, "com.unity.timeline");
    EXPECT_EQ(parsed.copies[0].value->source_tree_digest, a64);
    EXPECT_EQ(parsed.copies[0].value->translated_tree_digest, b64);
    // An empty message means that no record kept a failure, and that nothing was left over after
    // the last copy.
    EXPECT_EQ(fault_of(parsed).message, L"");
}

TEST(ParseManifest, ReadsWhatVersionFiveSaysOfItself)
{
    const std::string body = standard_entries() + entry(false, "", c64, "com.unity.burst/Editor/Menu.cs") + "1\n" +
                             "\"com.unity.timeline\" " + a64 + " " + b64 + "\n";
    // Position 15 is the digit of the version line: KELVANE-BACKUP- takes positions 0 to 14. After
    // the copies, version 5 adds the program version, the sequence number, and a counted list of
    // package names with their versions.
    const ManifestText parsed = parse_manifest(header(4).replace(15, 1, "5") + body + "\"1.1.0.0\"\n12\n2\n" +
                                               "\"com.unity.burst\" \"1.8.29\"\n\"com.unity.timeline\" \"1.8.12\"\n");
    EXPECT_EQ(parsed.version, 5);
    EXPECT_EQ(parsed.made_by, L"1.1.0.0");
    EXPECT_EQ(parsed.sequence, 12u);
    ASSERT_EQ(parsed.packages.size(), 2u);
    EXPECT_EQ(parsed.packages[1].name, "com.unity.timeline");
    EXPECT_EQ(parsed.packages[1].version, "1.8.12");
    EXPECT_EQ(fault_of(parsed).message, L"");

    // the records of the backup itself are part of version 5 only
    EXPECT_EQ(fault_of(parse_manifest(header(4).replace(15, 1, "5") + body)).message, messages::manifest_damaged);
    // The same kind of line under version 4 is surplus text, not a field, so the version digit
    // decides how the tail is read.
    EXPECT_EQ(fault_of(parse_manifest(header(4) + body + "\"1.1.0.0\"\n")).message, messages::extra_manifest_data);
}

// Any run of whitespace separates fields, CR LF line ends included; an unquoted field is a plain
// word; a backslash makes the next byte literal; trailing whitespace is accepted.
TEST(ParseManifest, FieldsAreReadWhateverSeparatesThem)
{
    // Tab, vertical tab, form feed, space and CR LF each separate fields here. The editor version
    // is written with a backslash before each dot, which must disappear, and digests appear both
    // bare and quoted. The flag 1 is followed by the count 2, so two entries are read, then the
    // copy count 0; the blanks after it are not surplus data.
    const ManifestText parsed = parse_manifest("KELVANE-BACKUP-4\r\n\"C:\\\\Unity\\\\Editor\"\t\"\"\v\"6000\\.4\\.4f1\"\f1 2\r\n1 " +
                                               a64 + " " + quoted(b64) + "\t\"\"\r\n0 \"\" " + c64 + " \"\"\r\n0\r\n \t\r\n");
    EXPECT_EQ(fault_of(parsed).message, L"");
    EXPECT_EQ(parsed.editor_folder, L"C:\\Unity\\Editor");
    EXPECT_EQ(parsed.project_text, "");
    EXPECT_EQ(parsed.editor_version, L"6000.4.4f1");
    EXPECT_TRUE(parsed.allow_other_version);
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].value->saved_digest, a64);
    EXPECT_EQ(parsed.entries[0].value->installed_digest, b64);
    EXPECT_EQ(parsed.entries[1].value->installed_digest, c64);
}

// Each version adds to the one before: version 2 the editor version and the consent flag, version
// 3 the package paths, version 4 the copy count. Backups written in the older forms must stay
// readable, so a field a version lacks must not be expected from its text.
TEST(ParseManifest, OlderVersionsHaveFewerFields)
{
    // Here the entry count comes straight after the project, and an entry ends with its installed
    // digest.
    const ManifestText v1 = parse_manifest("KELVANE-BACKUP-1\n\"C:\\\\U\\\\Editor\" \"\" 2\n1 " + quoted(a64) + " " +
                                           quoted(b64) + "\n0 \"\" " + quoted(c64) + "\n");
    EXPECT_EQ(v1.version, 1);
    // What version 1 does not record comes back as an empty version and no consent.
    EXPECT_EQ(v1.editor_version, L"");
    EXPECT_FALSE(v1.allow_other_version);
    ASSERT_EQ(v1.entries.size(), 2u);
    EXPECT_EQ(v1.entries[1].value->installed_digest, c64);
    EXPECT_EQ(fault_of(v1).message, L"");

    const ManifestText v2 = parse_manifest("KELVANE-BACKUP-2\n\"C:\\\\U\\\\Editor\" \"\" \"2022.3.1f1\" 1 2\n1 " +
                                           quoted(a64) + " " + quoted(b64) + "\n0 \"\" " + quoted(c64) + "\n");
    EXPECT_EQ(v2.editor_version, L"2022.3.1f1");
    EXPECT_TRUE(v2.allow_other_version);
    EXPECT_EQ(fault_of(v2).message, L"");

    // version 3 has package paths and no copy count
    const ManifestText v3 = parse_manifest("KELVANE-BACKUP-3\n\"C:\\\\U\\\\Editor\" \"C:\\\\P\" \"6000.4.4f1\" 0 4\n" +
                                           standard_entries() + entry(false, "", c64, "com.unity.burst/a.cs"));
    EXPECT_EQ(v3.entries[3].value->package_path, "com.unity.burst/a.cs");
    EXPECT_EQ(fault_of(v3).message, L"");
    // The 0 would be the copy count in version 4. Version 3 has no such field, so after its three
    // entries the same 0 is surplus data.
    const ManifestText v3_with_count = parse_manifest("KELVANE-BACKUP-3\n\"C:\\\\U\\\\Editor\" \"C:\\\\P\" \"6000.4.4f1\" 0 3\n" +
                                                      standard_entries() + "0\n");
    EXPECT_EQ(fault_of(v3_with_count).message, messages::extra_manifest_data);
}

// The first line and the fields before the entries are refused at once.
TEST(ParseManifest, DamagedFirstLineOrHeaderIsRefused)
{
    const std::wstring format = messages::unknown_backup_format;
    const std::wstring damaged = messages::manifest_damaged;
    // Well formed throughout, so the cases that put it after a bad first line fail because of that
    // line alone.
    const std::string rest = "\"C:\\\\U\\\\Editor\" \"\" \"6000.4.4f1\" 0 2\n";
    // Each text breaks one rule of the first line or the header. The first line has to match
    // exactly, so even a trailing space is refused. A closing quote must be followed by
    // whitespace, the consent flag is 0 or 1, and an entry count of 1 is too small, although 2 is
    // accepted without a project.
    const struct {
        const char* name;
        // A std::string rather than a pointer, since one of the texts contains a NUL byte.
        std::string text;
        std::wstring message;
    } cases[] = {
        {"empty file", "", format},
        {"unknown version", "KELVANE-BACKUP-7\n" + rest, format},
        {"version with trailing space", "KELVANE-BACKUP-4 \n" + rest, format},
        {"version after a byte-order mark", "\xEF\xBB\xBFKELVANE-BACKUP-4\n" + rest, format},
        {"header only", "KELVANE-BACKUP-4\n", damaged},
        {"editor field unterminated", "KELVANE-BACKUP-4\n\"C:\\\\U\\\\Editor", damaged},
        {"closing quote glued to the next field", "KELVANE-BACKUP-4\n\"C:\\\\U\\\\Editor\"\"\" \"6000.4.4f1\" 0 2\n",
         damaged},
        {"consent not a flag", "KELVANE-BACKUP-4\n\"C:\\\\U\\\\Editor\" \"\" \"6000.4.4f1\" 2 2\n", damaged},
        {"one entry", "KELVANE-BACKUP-4\n\"C:\\\\U\\\\Editor\" \"\" \"6000.4.4f1\" 0 1\n", damaged},
        {"count not a number", "KELVANE-BACKUP-4\n\"C:\\\\U\\\\Editor\" \"\" \"6000.4.4f1\" 0 5x\n", damaged},
        {"count with sign", "KELVANE-BACKUP-4\n\"C:\\\\U\\\\Editor\" \"\" \"6000.4.4f1\" 0 +5\n", damaged},
        {"count with leading zero", "KELVANE-BACKUP-4\n\"C:\\\\U\\\\Editor\" \"\" \"6000.4.4f1\" 0 05\n", damaged},
        {"count beyond any number",
         "KELVANE-BACKUP-4\n\"C:\\\\U\\\\Editor\" \"\" \"6000.4.4f1\" 0 99999999999999999999999\n", damaged},
        {"version 2 with four entries", "KELVANE-BACKUP-2\n\"C:\\\\U\\\\Editor\" \"\" \"6000.4.4f1\" 0 4\n", damaged},
        {"relative editor folder", "KELVANE-BACKUP-4\n\"Unity\\\\Editor\" \"\" \"6000.4.4f1\" 0 2\n", damaged},
        {"editor folder cut by NUL", std::string("KELVANE-BACKUP-4\n\"C:\\\\U\0x\" \"\" \"6000.4.4f1\" 0 2\n", 45),
         damaged},
        {"editor folder invalid UTF-8", "KELVANE-BACKUP-4\n\"C:\\\\\xFF\" \"\" \"6000.4.4f1\" 0 2\n", messages::manifest_not_utf8},
        {"version invalid UTF-8", "KELVANE-BACKUP-4\n\"C:\\\\U\" \"\" \"6000.4.4f1\xC3\" 0 2\n", messages::manifest_not_utf8},
        // the version is converted as soon as it is read, before the count
        {"version invalid UTF-8 before a bad count", "KELVANE-BACKUP-4\n\"C:\\\\U\" \"\" \"\xC3\" 0 x\n",
         messages::manifest_not_utf8},
    };
    // The case name is printed with a mismatch, since many of the cases expect the same message.
    for (const auto& c : cases) EXPECT_EQ(parse_failure(c.text), c.message) << c.name;
}

// A malformed field after the header is kept in its record, not raised: the reader raises it there,
// after checking everything before it against the disk (and the record's own fields, when it has them).
TEST(ParseManifest, MalformedFieldIsRecordedWhereItStands)
{
    // The header is sound in each case, so parse_manifest returns and the fault has to be found in
    // the records. In the first case three entries are announced but one is present, so the fault
    // belongs to index 1, the first entry that is missing.
    const struct {
        const char* name;
        std::string text;
        std::wstring message;
        // The same message can come from different parts, so the place is checked along with the
        // text.
        ManifestPart part;
        // Counts from 0 within its part: the second of two equal copy lines has index 1. For the
        // copy count and the end it is 0.
        std::size_t index;
        // True where the fields could be read but contradict a rule. An absent file with a saved
        // digest still yields a value, whereas a truncated entry yields none. Copy lines differ
        // from entries here: a short digest leaves a copy without a value, but leaves an entry
        // with one.
        bool after_checks;
    } cases[] = {
        {"entries truncated", header(3) + entry(true, a64, b64, ""), messages::backup_entry_damaged,
         ManifestPart::entry, 1, false},
        {"entry flag not a flag", header(3) + "2" + standard_entries().substr(1), messages::backup_entry_damaged,
         ManifestPart::entry, 0, false},
        {"package path missing at the end",
         header(4) + standard_entries() + "0 \"\" " + quoted(a64) + "\n", messages::backup_path_damaged,
         ManifestPart::entry, 3, false},
        {"standard file with a package path",
         header(3) + entry(true, a64, b64, "") + entry(true, b64, c64, "com.unity.burst/a.cs") + entry(false, "", a64, ""),
         messages::standard_file_path_damaged, ManifestPart::entry, 1, false},
        {"absent file with a saved digest",
         header(3) + entry(true, a64, b64, "") + entry(false, b64, c64, "") + entry(false, "", a64, ""),
         messages::absent_mark_damaged, ManifestPart::entry, 1, true},
        {"installed digest one short",
         header(3) + entry(true, a64, b64.substr(1), "") + entry(true, b64, c64, "") + entry(false, "", a64, ""),
         messages::installed_digest_damaged, ManifestPart::entry, 0, true},
        {"copy count missing", header(3) + standard_entries(), messages::package_copy_list_damaged,
         ManifestPart::copy_count, 0, false},
        {"copy count not a number", header(3) + standard_entries() + "one\n", messages::package_copy_list_damaged,
         ManifestPart::copy_count, 0, false},
        {"copy line missing", header(3) + standard_entries() + "1\n", messages::unknown_package_copy,
         ManifestPart::copy, 0, false},
        {"copy line truncated", header(3) + standard_entries() + "1\n\"com.unity.timeline\" " + a64 + "\n",
         messages::unknown_package_copy, ManifestPart::copy, 0, false},
        {"copy with a short digest",
         header(3) + standard_entries() + "1\n\"com.unity.timeline\" " + a64 + " " + b64.substr(1) + "\n",
         messages::unknown_package_copy, ManifestPart::copy, 0, false},
        {"same copy twice",
         header(3) + standard_entries() + "2\n\"com.unity.timeline\" " + a64 + " " + b64 + "\n\"com.unity.timeline\" " +
             a64 + " " + b64 + "\n",
         messages::unknown_package_copy, ManifestPart::copy, 1, false},
        {"copy of a package that also has file entries",
         header(4) + standard_entries() + entry(false, "", a64, "com.unity.burst/a.cs") + "1\n\"com.unity.burst\" " +
             a64 + " " + b64 + "\n",
         messages::overlapping_backup_entries, ManifestPart::copy, 0, true},
        {"stray word at the end", header(3) + standard_entries() + "0\nextra\n", messages::extra_manifest_data,
         ManifestPart::end, 0, false},
    };
    for (const auto& c : cases) {
        // Called outside failure_text on purpose: an exception from the parser would fail the
        // test, because these faults have to be kept, not raised.
        const Fault fault = fault_of(parse_manifest(c.text));
        EXPECT_EQ(fault.message, c.message) << c.name;
        EXPECT_EQ(fault.part, c.part) << c.name;
        EXPECT_EQ(fault.index, c.index) << c.name;
        // A reader relies on this to decide whether the record's own fields can be checked before
        // its failure is raised.
        EXPECT_EQ(fault.after_checks, c.after_checks) << c.name;
    }
}
