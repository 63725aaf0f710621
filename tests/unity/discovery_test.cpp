// Discovery on a Wine prefix of its own: editors under C:\Program Files\Unity\Hub\Editor, on the
// extra fixed drive K: and registered only in the uninstall keys of HKLM and HKCU, both views.
// Every run has to pass over what the prefix always holds: in C:\Program Files\Unity\Hub\Editor
// the entry "0-unresolvable", whose Editor is a link to itself, and the plain file
// "6000.4.4f1.txt"; in K:\Unity\Hub\Editor "6000.4.4f1", a directory link to the valid
// installation K:\linked-target\6000.4.4f1; and K:\Unity Hub\Editor, a link to itself.
#include <windows.h>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "files/entries.h"
#include "foundation/paths.h"
#include "files/replace.h"
#include "foundation/text.h"
#include "support/test_support.h"
#include "unity/discovery.h"
#include "unity/editor.h"
#include "unity_layout.h"

using namespace kelvane;
using Paths = std::vector<std::wstring>;

namespace {

const std::wstring program_files_hub = L"C:\\Program Files\\Unity\\Hub\\Editor";
const std::wstring drive_k_hub = L"K:\\Unity\\Hub\\Editor";
// A folder no search location covers: only the registry entries and variables a test sets lead there.
const std::wstring own_folder = L"C:\\Kelvane-discovery";
// Relative to the hive. The 32-bit or 64-bit view is chosen by the KEY_WOW64 flag passed when a
// key is opened, not by another path.
constexpr wchar_t uninstall_key[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A fresh folder inside `parent` (GetTempPathW takes TMP), removed again at the end of the test.
std::unique_ptr<tests::TempFolder> folder_in(const std::wstring& parent)
{
    Folders folders(tests::test_context());
    // GetTempPathW does not check that the folder exists, so the parent is made first. It stays
    // after the test; the TempFolder removes just the folder inside it.
    create_folders(folders, parent);
    // An environment variable holds at most 32767 characters, so with the terminating NUL its
    // value always fits.
    std::vector<wchar_t> saved(32768);
    const DWORD length = GetEnvironmentVariableW(L"TMP", saved.data(), 32768);
    SetEnvironmentVariableW(L"TMP", parent.c_str());
    auto folder = std::make_unique<tests::TempFolder>();
    // A length of 0 means there was no value to save; passing null then removes TMP again instead
    // of leaving it on the test's folder.
    SetEnvironmentVariableW(L"TMP", length != 0 ? saved.data() : nullptr);
    return folder;
}

// A Unity installation laid out as a fresh folder of `parent`: the folder is its root.
struct Installation {
    // TempFolder can be neither copied nor moved; the pointer lets an Installation be returned.
    // The files vanish with it, so it has to live until the search has run.
    std::unique_ptr<tests::TempFolder> root;
    std::wstring editor;  // root\Editor
};

Installation install_in(const std::wstring& parent, const std::wstring& variant)
{
    Installation installation{folder_in(parent), L""};
    installation.editor = tests::lay_out_editor(installation.root->path(), variant);
    return installation;
}

// One uninstall entry written for the test and deleted after it.
class UninstallEntry {
public:
    UninstallEntry(HKEY hive, REGSAM view) : hive_(hive), view_(view)
    {
        // A fresh GUID keeps entries that live side by side, or one left by a broken run, from
        // sharing a key. The prefix does not have the form of the program's own entries, which
        // discovery passes over.
        name_ = std::wstring(uninstall_key) + L"\\Kelvane-test-" + new_guid_text(L"GUID");
        // When this throws, the destructor does not run, which is right: no key was opened.
        if (RegCreateKeyExW(hive_, name_.c_str(), 0, nullptr, 0, KEY_WRITE | view_, nullptr, &key_, nullptr) !=
            ERROR_SUCCESS)
            throw std::runtime_error("cannot create the uninstall entry");
    }
    ~UninstallEntry()
    {
        // The key is closed first, as a deleted key lingers until its last handle is closed. The
        // deletion names the view again, or it would look for the key in the wrong one.
        RegCloseKey(key_);
        RegDeleteKeyExW(hive_, name_.c_str(), view_, 0);
    }
    UninstallEntry(const UninstallEntry&) = delete;
    UninstallEntry& operator=(const UninstallEntry&) = delete;

    // Stores the text's characters, with its terminating NUL when `terminated`.
    void set(const wchar_t* value, DWORD type, const std::wstring& text, bool terminated = true)
    {
        // The registry counts bytes: with 2-byte characters "Unity" takes 12 with its NUL and 10
        // without. The size comes from the string object, so text after a NUL in the middle is
        // stored too.
        const DWORD bytes = static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        if (RegSetValueExW(key_, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), bytes) != ERROR_SUCCESS)
            throw std::runtime_error("cannot write the uninstall entry");
    }

private:
    HKEY hive_;
    REGSAM view_;
    std::wstring name_;
    HKEY key_ = nullptr;
};

// The starting point for the other tests, which compare whole lists: the entries that the prefix
// always holds add nothing, not even with other versions allowed.
TEST(Discovery, FindsNothingWhereNothingIsInstalled)
{
    EXPECT_EQ(run_discover(false, tests::test_context()), Paths{});
    EXPECT_EQ(run_discover(true, tests::test_context()), Paths{});
}

TEST(Discovery, EditorFoundThroughProgramFilesDriveScanAndRegistryIsListedOnce)
{
    const Installation hub = install_in(program_files_hub, L"6000_4_4f1");
    UninstallEntry entry(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    entry.set(L"DisplayName", REG_SZ, L"Unity 6000.4.4f1");
    entry.set(L"InstallLocation", REG_SZ, hub.root->path());
    // The list is compared whole, so a second mention of the same folder would fail the test. All
    // sources spell the path alike here; a different letter case counts as another path, as the
    // sorting test below shows.
    EXPECT_EQ(run_discover(false, tests::test_context()), Paths{hub.editor});
}

TEST(Discovery, EachProgramFilesVariableIsSearched)
{
    // C:\Kelvane-discovery is no Program Files folder of the prefix: only the variable leads there.
    const std::wstring x86 = own_folder + L"\\x86";
    const Installation installation = install_in(x86 + L"\\Unity\\Hub\\Editor", L"6000_4_4f1");
    std::vector<wchar_t> saved(32768);
    const DWORD length = GetEnvironmentVariableW(L"ProgramFiles(x86)", saved.data(), 32768);
    // Moves the variable to a folder whose Unity\Hub\Editor holds the installation, the same
    // layout as below Program Files.
    SetEnvironmentVariableW(L"ProgramFiles(x86)", x86.c_str());
    const Paths found = run_discover(false, tests::test_context());
    // The second run goes without the variable: finding nothing then proves that no other source
    // led to the installation in the first run.
    SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr);
    const Paths without_variable = run_discover(false, tests::test_context());
    // Put back before the expectations, which work on the two saved results.
    SetEnvironmentVariableW(L"ProgramFiles(x86)", length != 0 ? saved.data() : nullptr);
    EXPECT_EQ(found, Paths{installation.editor});
    EXPECT_EQ(without_variable, Paths{});
}

TEST(Discovery, ListsEditorsOfEverySourceSortedByPathComparison)
{
    // Collected in the order Program Files, drive K:, registry; listed in path order, where a
    // separator comes before any other character and letter case counts.
    const Installation on_k = install_in(drive_k_hub, L"6000_4_4f1");
    const Installation hub = install_in(program_files_hub, L"6000_4_4f1_abc123");
    const Installation plain = install_in(own_folder + L"\\Kv", L"6000_4_4f1");
    // The pair that tells path order from plain text order: "-" has a lower code than "\", so
    // comparing characters would put Kv-b before Kv, while path order puts Kv\... first.
    const Installation dashed = install_in(own_folder + L"\\Kv-b", L"6000_4_4f1");
    UninstallEntry dashed_entry(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
    dashed_entry.set(L"DisplayName", REG_SZ, L"Unity");
    dashed_entry.set(L"InstallLocation", REG_SZ, dashed.root->path());
    UninstallEntry plain_entry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    plain_entry.set(L"DisplayName", REG_SZ, L"Unity 6000.4.4f1 (64-bit)");
    // Names the Editor folder itself, where the entry for Kv-b names the installation root. Both
    // forms have to lead to the Editor folder.
    plain_entry.set(L"InstallLocation", REG_SZ, plain.editor);
    // The same folder once more, written in lower case.
    std::wstring lower_case = plain.root->path();
    // Lowers the drive letter as well. As "c" has a higher code than "K", this spelling sorts
    // behind even the editors on drive K:.
    CharLowerBuffW(lower_case.data(), static_cast<DWORD>(lower_case.size()));
    UninstallEntry lower_entry(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    lower_entry.set(L"DisplayName", REG_SZ, L"Unity Editor");
    lower_entry.set(L"InstallLocation", REG_SZ, lower_case);

    // Four installations give five lines, because the two spellings of Kv are not merged. The last
    // ends in a capitalised "\Editor" although the registry text is lower case: that part is added
    // to the root found there.
    EXPECT_EQ(run_discover(false, tests::test_context()), (Paths{plain.editor, dashed.editor, hub.editor, on_k.editor, lower_case + L"\\Editor"}));
}

TEST(Discovery, OtherVersionsOnlyWithConsent)
{
    const Installation supported = install_in(drive_k_hub, L"6000_4_4f1");
    const Installation other = install_in(program_files_hub, L"6000_4_5f1");
    // An editor whose version cannot be read appears in neither list: consent covers versions that
    // are known to differ, not unknown ones.
    const Installation unreadable = install_in(program_files_hub, L"no_version");
    EXPECT_EQ(run_discover(false, tests::test_context()), Paths{supported.editor});
    // The order follows the paths, so the unsupported editor on C: comes before the supported one
    // on K:.
    EXPECT_EQ(run_discover(true, tests::test_context()), (Paths{other.editor, supported.editor}));
}

TEST(Discovery, PassesOverHubEntriesThatAreFilesLinksOrUnresolvable)
{
    Folders folders(tests::test_context());
    // What the link names is an installation of the supported version.
    EXPECT_EQ(validate_editor_folder(folders, L"K:\\linked-target\\6000.4.4f1", false).editor_folder,
              L"K:\\linked-target\\6000.4.4f1\\Editor");
    const Installation real = install_in(program_files_hub, L"6000_4_4f1");
    const std::wstring unity_exe = real.editor + L"\\Unity.exe";
    const auto before = tests::snapshot_tree(L"K:\\linked-target");
    const std::string exe_before = tests::read_file(unity_exe);
    // Run with consent to other versions, so that no entry is missing merely because of its
    // version. One valid editor beside the odd entries shows that they do not stop the search
    // either.
    EXPECT_EQ(run_discover(true, tests::test_context()), Paths{real.editor});
    // Searching has to leave the disk as it was: the linked installation, the editor that was
    // found and the plain text file are all compared with their earlier content.
    EXPECT_EQ(tests::snapshot_tree(L"K:\\linked-target"), before);
    EXPECT_EQ(tests::read_file(unity_exe), exe_before);
    EXPECT_EQ(tests::read_file(program_files_hub + L"\\6000.4.4f1.txt"), "not an editor\n");
}

// One way of writing an uninstall entry, and whether discovery should list the installation it
// points to.
struct RegistryCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    HKEY hive;
    REGSAM view;
    DWORD display_name_type;
    const wchar_t* display_name;
    DWORD location_type;
    // False stores the text without its final NUL, which the registry accepts; a reader may not
    // count on finding one.
    bool location_terminated;
    const wchar_t* location_tail;  // appended to the installation root after a NUL when not null
    bool listed;
};

// GoogleTest finds this through the type's namespace and prints the case by name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const RegistryCase& c, std::ostream* out) { *out << c.name; }

class DiscoveryRegistry : public testing::TestWithParam<RegistryCase> {};

TEST_P(DiscoveryRegistry, ConsidersUninstallEntriesNamedUnityWithPlainTextLocation)
{
    const RegistryCase& c = GetParam();
    const Installation installation = install_in(own_folder, L"6000_4_4f1");
    UninstallEntry entry(c.hive, c.view);
    entry.set(L"DisplayName", c.display_name_type, c.display_name);
    std::wstring location = installation.root->path();
    // The NUL is built by count, since a string made from the literal L"\0" would be empty. With
    // the tail \x the value is root, NUL, \x, and the text before the NUL is what should count.
    if (c.location_tail != nullptr) location += std::wstring(1, L'\0') + c.location_tail;
    entry.set(L"InstallLocation", c.location_type, location, c.location_terminated);
    EXPECT_EQ(run_discover(false, tests::test_context()), c.listed ? Paths{installation.editor} : Paths{});
}

// The first four rows cross both hives with both views. The next three vary what is still
// accepted: Unity inside a longer word, no final NUL, text after a NUL. The last five have to be
// passed over: the name is matched with its letter case, and both values must be of type REG_SZ,
// even where an expandable text holds nothing to expand.
INSTANTIATE_TEST_SUITE_P(
    Entries, DiscoveryRegistry,
    testing::Values(
        RegistryCase{"MachineNative", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, REG_SZ, L"Unity 6000.4.4f1", REG_SZ, true, nullptr, true},
        RegistryCase{"Machine32Bit", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, REG_SZ, L"Unity 6000.4.4f1", REG_SZ, true, nullptr, true},
        RegistryCase{"UserNative", HKEY_CURRENT_USER, KEY_WOW64_64KEY, REG_SZ, L"Unity 6000.4.4f1", REG_SZ, true, nullptr, true},
        RegistryCase{"User32Bit", HKEY_CURRENT_USER, KEY_WOW64_32KEY, REG_SZ, L"Unity 6000.4.4f1", REG_SZ, true, nullptr, true},
        RegistryCase{"UnityInsideName", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, REG_SZ, L"MyUnityEditor", REG_SZ, true, nullptr, true},
        RegistryCase{"LocationWithoutNul", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, REG_SZ, L"Unity", REG_SZ, false, nullptr, true},
        RegistryCase{"LocationCutAtFirstNul", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, REG_SZ, L"Unity", REG_SZ, true, L"\\x", true},
        RegistryCase{"LowerCaseName", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, REG_SZ, L"unity 6000.4.4f1", REG_SZ, true, nullptr, false},
        RegistryCase{"UpperCaseName", HKEY_CURRENT_USER, KEY_WOW64_64KEY, REG_SZ, L"UNITY 6000.4.4f1", REG_SZ, true, nullptr, false},
        RegistryCase{"ExpandableName", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, REG_EXPAND_SZ, L"Unity", REG_SZ, true, nullptr, false},
        RegistryCase{"ExpandableLocation", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, REG_SZ, L"Unity", REG_EXPAND_SZ, true, nullptr, false},
        RegistryCase{"MultiStringLocation", HKEY_CURRENT_USER, KEY_WOW64_32KEY, REG_SZ, L"Unity", REG_MULTI_SZ, true, nullptr, false}),
    [](const testing::TestParamInfo<RegistryCase>& info) { return std::string(info.param.name); });

TEST(Discovery, EntryWithoutInstallLocationIsPassedOver)
{
    const Installation installation = install_in(own_folder, L"6000_4_4f1");
    // Two incomplete entries, one without a name and one without a location, stand beside a
    // complete one. Neither may end the search or add a line to the result.
    UninstallEntry unnamed(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    unnamed.set(L"InstallLocation", REG_SZ, installation.root->path());
    UninstallEntry placeless(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    placeless.set(L"DisplayName", REG_SZ, L"Unity");
    UninstallEntry listed(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
    listed.set(L"DisplayName", REG_SZ, L"Unity");
    listed.set(L"InstallLocation", REG_SZ, installation.root->path());
    EXPECT_EQ(run_discover(false, tests::test_context()), Paths{installation.editor});
}

// The build folder is a string literal set by the build, joined here with forward slashes; the
// path is made canonical before it is used to start the program.
std::wstring kelvane_exe() { return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context()); }

// The options are appended straight after --quiet, so they have to start with a space, as in "
// --allow-other-version".
std::string discover_report(const std::wstring& options = L"")
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    // The program is named twice: by its path for starting it, and as the first word of the
    // command line, which it sees as its own name. Exit code 0 is expected even when no editor is
    // found.
    EXPECT_EQ(tests::run_process(kelvane_exe(), L"Kelvane.exe --discover --quiet" + options + L" --report \"" + report + L"\""), 0);
    // The text is read before temp is destroyed and the report deleted with it.
    return tests::read_file(report);
}

TEST(DiscoverMode, ReportListsEveryEditorFolderOnALineOfItsOwn)
{
    const Installation hub = install_in(program_files_hub, L"6000_4_4f1");
    const Installation on_k = install_in(drive_k_hub, L"6000_4_4f1_abc123");
    const Installation other = install_in(own_folder, L"2022_3_1f1");
    UninstallEntry entry(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    entry.set(L"DisplayName", REG_SZ, L"Unity 2022.3.1f1");
    entry.set(L"InstallLocation", REG_SZ, other.root->path());
    // In path order, C: before K:. The third editor, 2022.3.1f1, is reached through its registry
    // entry and needs consent; its folder C:\Kelvane-discovery then sorts before C:\Program Files.
    const std::string supported = wide_to_utf8(hub.editor) + "\n" + wide_to_utf8(on_k.editor) + "\n";
    // The report is the exit code line, one line for each editor and a closing line break, which
    // leaves an empty line at the end.
    EXPECT_EQ(discover_report(), "exit_code=0\n" + supported + "\n");
    EXPECT_EQ(discover_report(L" --allow-other-version"), "exit_code=0\n" + wide_to_utf8(other.editor) + "\n" + supported + "\n");
}

TEST(DiscoverMode, ReportWithoutEditorsHoldsAnEmptyLine)
{
    const Installation other = install_in(program_files_hub, L"2022_3_1f1");
    // With no editors just the closing line break follows the exit code. An installed but
    // unsupported version counts as none and is not an error.
    EXPECT_EQ(discover_report(), "exit_code=0\n\n");
}

// The program's own entry in Settings → Apps names a translated installation: discovery passes it
// over, however much it looks like one of Unity's.
TEST(Discovery, PassesOverTheProgramsOwnAppsEntries)
{
    const Installation installation = install_in(own_folder, L"6000_4_4f1");
    const std::wstring name = apps_entry_name(installation.root->path());
    EXPECT_TRUE(is_apps_entry_name(name));
    // Near misses of the program's own form, Kelvane- and sixteen lower-case hexadecimal digits:
    // capitals, fifteen digits and seventeen digits do not fit. A looser match would hide entries
    // that are not the program's.
    for (const wchar_t* other : {L"Kelvane-test-1", L"Kelvane-0123456789ABCDEF", L"Kelvane-0123456789abcde",
                                 L"Kelvane-0123456789abcdef0", L"Unity 6000.4.4f1"})
        EXPECT_FALSE(is_apps_entry_name(other)) << wide_to_utf8(other);
    // Written by hand because UninstallEntry makes up its own key name, and here the name is what
    // matters.
    const std::wstring key_name = std::wstring(uninstall_key) + L"\\" + name;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The display name contains Unity and the location is a valid installation, both as REG_SZ, so
    // nothing but the key's name can keep the entry out of the result.
    for (const auto& [value, text] : {std::pair<const wchar_t*, std::wstring>{L"DisplayName", L"Кельвейн — русский перевод Unity 6000.4.4f1"},
                                      {L"InstallLocation", installation.root->path()}})
        RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    const Paths found = run_discover(false, tests::test_context());
    // Deleted before the result is checked, so the key does not stay for later tests.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), KEY_WOW64_64KEY, 0);
    EXPECT_EQ(found, Paths{});
}

// An environment variable set for the test and put back after it.
class ScopedVariable {
public:
    // Keeps the pointer to the name, not a copy: the name has to outlive the object, as a string
    // literal does.
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name), saved_(32768)
    {
        // The old value is read before the new one replaces it. An empty value also gives 0 and
        // counts as not set, so it is removed at the end.
        had_value_ = GetEnvironmentVariableW(name, saved_.data(), 32768) != 0;
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, had_value_ ? saved_.data() : nullptr); }
    // A copy would put the variable back a second time, possibly over a value set since.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
    std::vector<wchar_t> saved_;
    bool had_value_ = false;
};

// A JSON string of a Windows path: each backslash doubled.
std::string json_string(const std::wstring& path)
{
    std::string text = "\"";
    // C:\a becomes "C:\\a". Backslashes are the one thing to escape, as Windows paths hold no
    // quotes or control characters. Going byte by byte is fine: in UTF-8 no byte of a longer
    // character equals a backslash.
    for (char c : wide_to_utf8(path)) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text + "\"";
}

// Unity's machine-wide editors folder (services-config.json in %ProgramData%\Unity\config) and the
// Hub's install location of the running user (secondaryInstallPath.json in %APPDATA%\UnityHub)
// are searched like the Hub's own editor folders; settings that are malformed, of another type or
// name nothing are passed over, never fatal.
TEST(Discovery, SearchesTheFoldersThatUnitysAndTheHubsSettingsName)
{
    const std::wstring machine_wide = own_folder + L"\\UnityEditors";
    const std::wstring users_own = own_folder + L"\\HubEditors";
    const Installation shared = install_in(machine_wide, L"6000_4_4f1");
    const Installation own = install_in(users_own, L"6000_4_4f1_abc123");
    // Both variables point below the test's own folder, so the settings files written next are the
    // ones discovery reads, and any real ones stay untouched.
    const ScopedVariable program_data(L"ProgramData", own_folder + L"\\ProgramData");
    const ScopedVariable app_data(L"APPDATA", own_folder + L"\\AppData");
    const std::wstring services = own_folder + L"\\ProgramData\\Unity\\config\\services-config.json";
    const std::wstring hub = own_folder + L"\\AppData\\UnityHub\\secondaryInstallPath.json";
    tests::write_file(services, "{\"hubDisableElevate\": true, \"machineWideSecondaryInstallLocation\": " +
                                    json_string(machine_wide) + "}");
    // This file is a bare JSON string, while the machine-wide setting is a member of an object.
    tests::write_file(hub, json_string(users_own));
    Paths both{own.editor, shared.editor};
    // Plain text order agrees with path order here: the two paths first differ at HubEditors and
    // UnityEditors, where no separator is involved.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(run_discover(false, tests::test_context()), both);

    struct Malformed {
        const char* services;
        const char* hub;
    };
    // Each row spoils both files at once: cut off in the middle; a number and a list; a list and
    // an empty text; a relative path and null; an unknown member and a text holding a NUL.
    for (const Malformed& settings : {Malformed{"{", "\"C:\\\\Kelvane-discovery"},
                                      Malformed{"{\"machineWideSecondaryInstallLocation\": 7}", "[\"C:\\\\\"]"},
                                      Malformed{"[]", "\"\""},
                                      Malformed{"{\"machineWideSecondaryInstallLocation\": \"relative\\\\folder\"}", "null"},
                                      Malformed{"{\"other\": \"C:\\\\\"}", "\"\\u0000\""}}) {
        SCOPED_TRACE(settings.services);
        tests::write_file(services, settings.services);
        tests::write_file(hub, settings.hub);
        // Both installations are still on the disk, so an empty list also shows that the settings
        // alone led to them in the run above.
        EXPECT_EQ(run_discover(false, tests::test_context()), Paths{});
    }
    // These folders were made by write_file and belong to no TempFolder, so they are removed by
    // hand.
    tests::remove_tree(own_folder + L"\\ProgramData");
    tests::remove_tree(own_folder + L"\\AppData");
}

// Elevated (as a Wine user always is), discovery also reads the Hub's install location of every
// user profile on the machine.
TEST(Discovery, ElevatedReadsTheHubSettingsOfEveryProfile)
{
    const std::wstring profile = own_folder + L"\\Users\\colleague";
    const std::wstring location = own_folder + L"\\ColleaguesEditors";
    const Installation installation = install_in(location, L"6000_4_4f1");
    // The place of %APPDATA%\UnityHub inside a profile, which discovery has to work out from the
    // profile's folder, as the variable describes the running user alone.
    tests::write_file(profile + L"\\AppData\\Roaming\\UnityHub\\secondaryInstallPath.json", json_string(location));
    // A made-up user: an entry below ProfileList, named by a security identifier, is how Windows
    // records where a profile lies.
    const std::wstring key_name =
        L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-1-2-3-1001";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // Windows stores this value as REG_EXPAND_SZ, so that type has to be accepted here, unlike in
    // the uninstall entries. The size includes the final NUL.
    RegSetValueExW(key, L"ProfileImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(profile.c_str()),
                   static_cast<DWORD>((profile.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    const Paths found = run_discover(false, tests::test_context());
    // The profile's key and folder go before the result is checked; left behind, they would lead
    // later searches to a user who does not exist.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), KEY_WOW64_64KEY, 0);
    tests::remove_tree(own_folder + L"\\Users");
    EXPECT_EQ(found, Paths{installation.editor});
}

}  // namespace
