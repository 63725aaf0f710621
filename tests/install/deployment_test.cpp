// What Windows and deployment tools see of an installation made by the shipped executable: its
// entry in Settings → Apps with the kept copy of the program, the log of every run, "--status",
// and the exit code of a run that another one holds off.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include <sddl.h>
#include <tlhelp32.h>

#include "backup/manifest.h"
#include "demo_layout.h"
#include "files/folders.h"
#include "files/operation_lock.h"
#include "files/retry.h"
#include "files/security.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/run_log.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "install/apps_entry.h"
#include "install/restore.h"
#include "record/backup_layout.h"
#include "support/apps_lines.h"
#include "support/fake_security.h"
#include "support/test_support.h"
#include "unity/discovery.h"

namespace kelvane::tests {
namespace {

std::wstring program() { return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context()); }

int run_kelvane(const std::wstring& arguments) { return run_process(program(), L"Kelvane.exe " + arguments); }

std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// The SHA-256 of a file, as the tests compare programs: a failure names two digests instead of
// printing two programs, whose bytes may hold the words by which ctest takes the run for skipped.
std::string digest_of(const std::wstring& path) { return sha256_hex(read_file(path)); }

// The key of the entry, named as an administrator finds it: the first 16 hexadecimal digits of the
// SHA-256 of the Unity folder's path in lower case.
std::wstring entry_key(const std::wstring& unity_folder)
{
    std::wstring lower = unity_folder;
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    return L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvane-" +
           utf8_to_wide(sha256_hex(wide_to_utf8(lower)).substr(0, 16));
}

// The values of an entry as the registry gives them back: texts as they are, numbers in decimal;
// empty when the key is not there.
using Values = std::map<std::wstring, std::wstring>;
Values entry_values(HKEY hive, const std::wstring& unity_folder)
{
    Values values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive, entry_key(unity_folder).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD name_length = 256;
        BYTE data[65536];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &name_length, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        if (type == REG_DWORD)
            values[name] = std::to_wstring(*reinterpret_cast<const DWORD*>(data));
        else
            values[name] = std::wstring(reinterpret_cast<const wchar_t*>(data));
    }
    RegCloseKey(key);
    return values;
}

// The bytes the installation put in place, in KiB rounded up.
std::wstring installed_kib(const std::wstring& backup)
{
    Folders folders(tests::test_context());
    std::uint64_t bytes = 0;
    for (const BackupEntry& entry : read_manifest(folders, backup).entries) bytes += read_file(entry.target_path).size();
    return std::to_wstring((bytes + 1023) / 1024);
}

// The entry of an installation into unity_folder, with the project it changed (when there is one).
Values expected_entry(const std::wstring& unity_folder, const std::wstring& backup, const std::wstring& project = {},
                      bool machine_wide = true)
{
    const std::wstring kept = kept_program_path(machine_wide);
    Values values{{L"DisplayName", L"Кельвейн — русский перевод Unity 6000.4.4f1 (" + unity_folder + L")"},
                  {L"DisplayVersion", program_version},
                  {L"Publisher", L"Кельвейн"},
                  {L"InstallLocation", unity_folder},
                  {L"DisplayIcon", kept + L",0"},
                  {L"EstimatedSize", installed_kib(backup)},
                  {L"NoModify", L"1"},
                  {L"NoRepair", L"1"},
                  {L"UninstallString", quoted(kept) + L" --uninstall --path " + quoted(unity_folder)},
                  {L"QuietUninstallString", quoted(kept) + L" --uninstall --path " + quoted(unity_folder) + L" --quiet"}};
    if (!project.empty()) values[L"KelvaneProjects"] = project;
    return values;
}

std::wstring install_arguments(const DemoLayout& demo)
{
    return L"--install --quiet --packages --path " + quoted(demo.unity_root) + L" --project " +
           quoted(demo.project_folder);
}

// The events of a log without their time stamps, each checked to begin with one
// ("2026-12-31 19:04:42 +03:00 ").
std::vector<std::string> events_of(const std::string& log)
{
    static const std::regex stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d\\d:\\d\\d $");
    std::vector<std::string> events;
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without its line feed: " << log.substr(start);
            break;
        }
        const std::string line = log.substr(start, end - start);
        EXPECT_TRUE(line.size() > 27 && std::regex_match(line.substr(0, 27), stamp)) << line;
        events.push_back(line.size() > 27 ? line.substr(27) : line);
        start = end + 1;
    }
    return events;
}

std::string event(const std::wstring& text) { return wide_to_utf8(text); }

// The account of the run and whether it is elevated, as the log names them: the test runs as the
// same account as the program it starts.
std::string account_event()
{
    return event(messages::log_account + running_account(tests::test_context()) +
                 (runs_elevated(tests::test_context()) ? messages::log_elevated : messages::log_not_elevated));
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A quiet run's exit code and report, as "<code>:<report>".
std::string run(const std::wstring& arguments)
{
    const TempFolder reports;
    const std::wstring report = reports / L"r.txt";
    const int code = run_kelvane(arguments + L" --quiet --report " + quoted(report));
    return std::to_string(code) + ":" + read_file(report);
}

// Leaves no entry of a test's Unity folder behind in the prefix.
struct EntryRemoved {
    std::wstring unity_folder;
    ~EntryRemoved() { remove_apps_entry(unity_folder); }
};

}  // namespace

// The tests of the kept program (KeptProgram.*) run alone: every elevated run of the program
// keeps it in the one place, %ProgramFiles%\\Kelvane, and some of them run it or plant files there.
// Each starts where no run has kept the program yet, once every copy that an earlier run started
// to remove a kept program after its end (Kelvane-<GUID>.exe) has ended: one that ended later
// would remove the program this test keeps, before its entry names it.
class KeptProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(removing_copies_left(), std::vector<std::wstring>{});
        remove_tree(parent_path(kept_program_path(true)));
        ASSERT_FALSE(exists(parent_path(kept_program_path(true))));
    }

private:
    // The removing copies still running after waiting up to two minutes for each.
    static std::vector<std::wstring> removing_copies_left()
    {
        std::vector<std::wstring> left;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return {L"no list of the processes"};
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            const std::wstring name = entry.szExeFile;
            if (name.size() <= 12 || name.rfind(L"Kelvane-", 0) != 0 || _wcsicmp(name.c_str() + name.size() - 4, L".exe") != 0)
                continue;
            const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
            if (process == nullptr) continue;  // ended already
            if (WaitForSingleObject(process, 120000) != WAIT_OBJECT_0) left.push_back(name);
            CloseHandle(process);
        }
        CloseHandle(snapshot);
        return left;
    }
};

// An elevated installation (a Wine user counts as one) writes the machine's entry, whose uninstall
// commands run the copy of the program kept in %ProgramFiles%\Kelvane, never one in the Unity
// folder; discovery does not take that entry for an installation of Unity's. The result says so.
TEST_F(KeptProgram, InstallWritesTheEntryAndKeepsACopyOfTheProgram)
{
    TempFolder temp;
    TempFolder reports;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    EXPECT_EQ(run_kelvane(install_arguments(demo) + L" --report " + quoted(reports / L"r.txt")), 0);
    const std::wstring backup = only_backup(demo);
    ASSERT_FALSE(backup.empty());
    const std::wstring kept = kept_program_path(true);
    EXPECT_EQ(kept, utf8_to_wide(getenv("ProgramFiles") ? getenv("ProgramFiles") : "") + L"\\Kelvane\\Kelvane.exe");
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), expected_entry(demo.unity_root, backup, demo.project_folder));
    EXPECT_EQ(entry_values(HKEY_CURRENT_USER, demo.unity_root), Values{});
    EXPECT_EQ(digest_of(kept), digest_of(program()));
    EXPECT_FALSE(exists(demo.unity_root + L"\\KelvaneBackups\\Kelvane.exe"));
    const std::string report = read_file(reports / L"r.txt");
    EXPECT_NE(report.find(wide_to_utf8(messages::apps_entry_written + kept) + "\n"), std::string::npos) << report;
    const std::vector<std::wstring> found = run_discover(true, tests::test_context());
    EXPECT_EQ(std::find(found.begin(), found.end(), demo.editor_folder), found.end());
}

// The entry that an older build left (naming a copy in the Unity folder) and the kept copy of an
// older build are brought up to this build: the copy written fresh, the entry naming it. The copy
// in the Unity folder that the entry named goes once no entry names it, also when the uninstall
// removes that entry, and the result says so; one that others may change stays as it is and is named.
TEST_F(KeptProgram, ALaterBuildUpdatesTheEntryAndTheKeptCopy)
{
    struct Case {
        const char* name;
        bool uninstall;
        bool writable_for_others;
    };
    for (const Case& c : {Case{"install", false, false}, Case{"install, a copy others may change", false, true},
                          Case{"uninstall", true, false}}) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        const EntryRemoved removed{demo.unity_root};
        if (c.uninstall) EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
        const std::wstring older_copy = demo.unity_root + L"\\KelvaneBackups\\Kelvane.exe";
        write_file(older_copy, "the older build");
        if (c.writable_for_others) make_world_writable(older_copy);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, entry_key(demo.unity_root).c_str(), 0, nullptr, 0,
                                  KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const auto& [name, value] : std::map<std::wstring, std::wstring>{
                 {L"DisplayVersion", L"1.0.0.0"},
                 {L"UninstallString", quoted(older_copy) + L" --uninstall --path " + quoted(demo.unity_root)},
                 {L"QuietUninstallString", quoted(older_copy) + L" --uninstall --path " + quoted(demo.unity_root) + L" --quiet"}})
            RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        const std::string outcome = run((c.uninstall ? L"--uninstall --path " + quoted(demo.unity_root) : install_arguments(demo)));
        EXPECT_EQ(outcome.rfind("0:exit_code=0\n", 0), 0u) << outcome;
        if (c.uninstall) {
            EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
        } else {
            EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root),
                      expected_entry(demo.unity_root, only_backup(demo), demo.project_folder));
            EXPECT_EQ(digest_of(kept_program_path(true)), digest_of(program()));
        }
        if (c.writable_for_others) {
            // never run again, and left as it is
            EXPECT_EQ(read_file(older_copy), "the older build");
            EXPECT_NE(outcome.find(wide_to_utf8(messages::earlier_program_untrusted + older_copy)), std::string::npos)
                << outcome;
        } else {
            EXPECT_FALSE(exists(older_copy));
            EXPECT_NE(outcome.find(wide_to_utf8(messages::earlier_program_removed + older_copy + L"\n")), std::string::npos)
                << outcome;
        }
    }
}

// Not elevated, the entry is the running user's, and so is the kept program, in
// %LOCALAPPDATA%\Programs\Kelvane; HKLM is left alone. (It runs alone: runs of other tests that are
// not elevated keep their own test program there.)
TEST(AppsEntry, ARunThatIsNotElevatedWritesTheUsersEntry)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    const std::wstring backup = install_demo(demo);
    const AppsOutcome outcome = settle_apps_entry(demo.unity_root, AppsRegistration{program(), false}, tests::test_context());
    EXPECT_EQ(outcome.failure, L"");
    const std::wstring kept = kept_program_path(false);
    EXPECT_EQ(kept, utf8_to_wide(getenv("LOCALAPPDATA") ? getenv("LOCALAPPDATA") : "") + L"\\Programs\\Kelvane\\Kelvane.exe");
    EXPECT_EQ(outcome.kept_program, kept);
    EXPECT_EQ(entry_values(HKEY_CURRENT_USER, demo.unity_root), expected_entry(demo.unity_root, backup, demo.project_folder, false));
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
    EXPECT_EQ(digest_of(kept), digest_of(program()));
}

// What Windows shows follows from the finished installations of the Unity folder, whatever
// operation ended the last one: a restore of the only installation removes the entry and says so,
// and a later uninstall finds nothing to do; a Unity folder that is gone altogether loses it too.
TEST(AppsEntry, GoesWithTheLastFinishedInstallation)
{
    TempFolder temp;
    TempFolder reports;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    const std::wstring report = reports / L"r.txt";
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    ASSERT_NE(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
    EXPECT_EQ(settle_apps_entry(demo.unity_root, AppsRegistration{program(), true}, tests::test_context()).entry, AppsOutcome::Entry::left_alone);
    EXPECT_EQ(run_kelvane(L"--restore --quiet --path " + quoted(only_backup(demo)) + L" --report " + quoted(report)), 0);
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
    const std::string restored = read_file(report);
    EXPECT_EQ(restored.rfind("exit_code=0\n" + wide_to_utf8(std::wstring(messages::restore_succeeded) +
                                                           messages::apps_entry_removed)),
              0u)
        << restored;
    EXPECT_EQ(run_kelvane(L"--uninstall --quiet --path " + quoted(demo.unity_root) + L" --report " + quoted(report)), 0);
    EXPECT_EQ(without_kept_program_removal(read_file(report)),
              "exit_code=0\n" + wide_to_utf8(messages::uninstall_nothing_installed + demo.unity_root) + "\n");

    // a Unity folder that is gone altogether
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    ASSERT_NE(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
    remove_tree(demo.unity_root);
    EXPECT_EQ(settle_apps_entry(demo.unity_root, AppsRegistration{program(), true}, tests::test_context()).entry, AppsOutcome::Entry::removed);
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
}

// A Unity folder moved after the installation (to another drive, or as Unity Hub's "Locate" finds it)
// takes its entry along at the next run there that may change what is installed: the install (also
// one that finds the translation installed), the restore and the uninstall remove the entry of the
// place it was moved from, whose folder no longer holds the installation, and the install writes the
// entry of where it lies now, naming the projects the old entry named; "--status" changes nothing.
// A copy of the Unity folder that leaves the installation where it was leaves that place its entry.
TEST(AppsEntry, MovesWithAMovedUnityFolder)
{
    enum class Next { install, restore, uninstall, status, install_into_copy };
    const std::pair<Next, const char*> runs[] = {{Next::install, "install"},
                                                 {Next::restore, "restore"},
                                                 {Next::uninstall, "uninstall"},
                                                 {Next::status, "status"},
                                                 {Next::install_into_copy, "install into a copy"}};
    for (const auto& [next, name] : runs) {
        SCOPED_TRACE(name);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        const std::wstring moved = demo.root + L"\\Перенесено\\Unity 6000.4.4f1";
        const EntryRemoved removed{demo.unity_root};
        const EntryRemoved removed_moved{moved};
        EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
        const std::wstring made_in = only_backup(demo);
        ASSERT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root),
                  expected_entry(demo.unity_root, made_in, demo.project_folder));
        // the entry also names a project of an earlier installation that was left translated
        const std::wstring earlier_project = demo.root + L"\\Прежний проект";
        const std::wstring projects = demo.project_folder + L'\0' + earlier_project + L'\0' + L'\0';
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, entry_key(demo.unity_root).c_str(), L"KelvaneProjects", REG_MULTI_SZ,
                                  projects.c_str(), static_cast<DWORD>(projects.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        const Values entry = entry_values(HKEY_LOCAL_MACHINE, demo.unity_root);
        make_folder(demo.root + L"\\Перенесено");
        if (next == Next::install_into_copy)
            copy_tree(demo.unity_root, moved);
        else
            ASSERT_TRUE(MoveFileW(demo.unity_root.c_str(), moved.c_str()));
        const std::wstring backup = moved + L"\\KelvaneBackups\\" + last_component(made_in);

        const std::string result =
            next == Next::restore    ? run(L"--restore --path " + quoted(backup))
            : next == Next::uninstall ? run(L"--uninstall --path " + quoted(moved))
            : next == Next::status    ? run(L"--status --path " + quoted(moved))
                                      : run(L"--install --path " + quoted(moved));
        EXPECT_EQ(result.substr(0, 2), "0:") << result;
        const std::string moved_line = wide_to_utf8(messages::apps_entry_of_moved_unity_removed + demo.unity_root) + "\n";
        if (next == Next::status || next == Next::install_into_copy) {
            EXPECT_EQ(result.find(moved_line), std::string::npos) << result;
            EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), entry);
        } else {
            EXPECT_NE(result.find(moved_line), std::string::npos) << result;
            EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
            EXPECT_EQ(entry_values(HKEY_CURRENT_USER, demo.unity_root), Values{});
        }
        if (next == Next::install || next == Next::install_into_copy) {
            EXPECT_NE(result.find(wide_to_utf8(messages::apps_entry_written + kept_program_path(true)) + "\n"),
                      std::string::npos)
                << result;
            EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, moved), expected_entry(moved, backup, demo.project_folder));
            // the moved entry takes over the projects the entry of the place it left named
            const std::vector<std::wstring> named =
                next == Next::install ? std::vector<std::wstring>{demo.project_folder, earlier_project}
                                      : std::vector<std::wstring>{demo.project_folder};
            EXPECT_EQ(apps_entry_projects(moved), named);
        } else {
            EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, moved), Values{});
        }
    }
}

// The kept program is checked before the entry names it: a folder or file that another account
// owns, or that others may change, is never named by an entry; the outcome says why. The elevated
// run makes the folder and the file the administrators', with the permissions of the backups: a
// folder it finds there (as an earlier run leaves it) by giving it those, one it makes by making it
// with them.
TEST_F(KeptProgram, AKeptProgramThatOthersMayChangeIsNeverNamed)
{
    const SecurityDescriptor administrators = administrators_only_security();
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        administrators.get(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::wstring expected(text);
    LocalFree(text);
    const std::wstring kept = kept_program_path(true);
    for (const bool folder_there : {true, false}) {
        SCOPED_TRACE(folder_there ? "the folder there before" : "no folder there");
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        const EntryRemoved removed{demo.unity_root};
        install_demo(demo, false, false);
        remove_tree(parent_path(kept));
        if (folder_there) make_folder(parent_path(kept));
        std::vector<std::pair<std::wstring, std::wstring>> changes;
        std::vector<std::pair<std::wstring, std::wstring>> created;
        for (const std::wstring& shown : {parent_path(kept), kept}) {
            SCOPED_TRACE(wide_to_utf8(shown));
            FakeSecurity fake;
            fake.show(shown, std::wstring(L"O:") + other_user_sid + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
            const AppsOutcome outcome = settle_apps_entry(demo.unity_root, AppsRegistration{program(), true}, tests::test_context());
            const auto made = FakeSecurity::security_changes();
            changes.insert(changes.end(), made.begin(), made.end());
            const auto folders_made = FakeSecurity::created_folders();
            created.insert(created.end(), folders_made.begin(), folders_made.end());
            EXPECT_EQ(outcome.entry, AppsOutcome::Entry::left_alone);
            EXPECT_EQ(outcome.failure.rfind(messages::kept_program_untrusted + shown + messages::backup_owned_by_other + other_user_sid, 0), 0u)
                << wide_to_utf8(outcome.failure);
            EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
        }
        std::vector<std::wstring> secured;
        for (const auto& [path, sddl] : changes)
            if (sddl == expected) secured.push_back(path);
        EXPECT_NE(std::find(secured.begin(), secured.end(), long_path(kept)), secured.end());
        if (folder_there) {
            EXPECT_NE(std::find(secured.begin(), secured.end(), long_path(parent_path(kept))), secured.end());
            EXPECT_EQ(created, (std::vector<std::pair<std::wstring, std::wstring>>{}));
        } else {
            EXPECT_EQ(created, (std::vector<std::pair<std::wstring, std::wstring>>{{last_component(parent_path(kept)), expected}}));
        }
    }
}

// The log of an installation: the program's version and command line, what was checked, the
// backup folder, each change in order, the entry, the result and the exit code; in the backup
// folder's log.txt and in the file of "--log" (made with its folders). A restore adds its own
// lines to both.
TEST(RunLog, InstallAndRestoreLogEveryStepInTheBackupAndInTheLogFile)
{
    TempFolder temp;
    TempFolder logs;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    const std::wstring log_file = logs / L"новая папка\\kelvane.log";
    const std::wstring report = logs / L"report.txt";
    const std::wstring install = install_arguments(demo) + L" --log " + quoted(log_file) + L" --report " + quoted(report);
    EXPECT_EQ(run_kelvane(install), 0);
    const std::wstring backup = only_backup(demo);
    ASSERT_FALSE(backup.empty());
    const std::string installed_log = read_file(backup + L"\\log.txt");
    EXPECT_EQ(read_file(log_file), installed_log);

    Folders folders(tests::test_context());
    const BackupManifest manifest = read_manifest(folders, backup);
    const std::string account = account_event();
    std::vector<std::string> expected{
        event(L"Версия программы Кельвейн: " + std::wstring(program_version)),
        event(L"Командная строка: \"" + program() + L"\" \"--install\" \"--quiet\" \"--packages\" \"--path\" \"" +
              demo.unity_root + L"\" \"--project\" \"" + demo.project_folder + L"\" \"--log\" \"" + log_file +
              L"\" \"--report\" \"" + report + L"\""),
        account,
        event(L"Проверена Unity, версия: 6000.4.4f1, папка: " + demo.editor_folder),
        event(L"Проверен проект: " + demo.project_folder),
        event(std::wstring(messages::log_permissions_set) + demo.unity_root + L"\\KelvaneBackups"),
        event(L"Папка резервной копии: " + backup)};
    // each write with the state it found and the one it left
    for (const BackupEntry& entry : manifest.entries)
        expected.push_back(event(L"Запись файла: " + entry.target_path + L"; было: " +
                                 utf8_to_wide(entry.existed ? entry.saved_digest : "-") + L"; стало: " +
                                 utf8_to_wide(entry.installed_digest)));
    for (const PackageCopyRequest& copy : manifest.package_copies) {
        const std::wstring name = utf8_to_wide(copy.package_name);
        const std::wstring project_backups =
            demo.project_folder + L"\\KelvaneBackups\\Packages-" + utf8_to_wide(sha256_hex(wide_to_utf8(last_component(backup))));
        expected.push_back(event(L"Перенос папки пакета: " + project_backups + L"\\prepared\\" + name + L"; куда: " +
                                 demo.project_folder + L"\\Packages\\" + name));
    }
    expected.push_back(event(L"Сохранена копия программы: " + kept_program_path(true)));
    expected.push_back(event(L"Запись в списке приложений Windows: HKLM\\" + entry_key(demo.unity_root)));
    // every line of the result, as the report has them
    const std::string result = read_file(report);
    for (const std::string& line : lines_of(result.substr(result.find('\n') + 1)))
        if (!line.empty()) expected.push_back("Результат: " + line);
    expected.push_back(event(L"Код выхода: 0"));
    std::vector<std::string> events = events_of(installed_log);
    // the kept program is one file for every test's runs: the run that makes its folder gives it its
    // permissions, and its replace may wait for another run that replaces it at the same moment
    std::erase(events, event(std::wstring(messages::log_permissions_set) + parent_path(kept_program_path(true))));
    std::erase_if(events, [](const std::string& line) { return line.rfind(event(messages::log_held_file_wait), 0) == 0; });
    EXPECT_EQ(events, expected);
    EXPECT_EQ(manifest.package_copies.size(), 1u);

    const std::wstring restore = L"--restore --quiet --path " + quoted(demo.unity_root) + L" --log " + quoted(log_file);
    EXPECT_EQ(run_kelvane(restore), 0);
    const std::string both = read_file(log_file);
    EXPECT_EQ(read_file(backup + L"\\log.txt"), both);
    ASSERT_EQ(both.rfind(installed_log, 0), 0u);
    const std::vector<std::string> restored = events_of(both.substr(installed_log.size()));
    ASSERT_GE(restored.size(), 5u);
    EXPECT_EQ(restored[0], expected[0]);
    EXPECT_EQ(restored[2], account);
    EXPECT_EQ(restored[3], event(L"Проверена резервная копия: " + backup));
    for (const BackupEntry& entry : manifest.entries)
        EXPECT_NE(std::find(restored.begin(), restored.end(),
                            event(L"Возврат файла: " + entry.target_path + L"; было: " + utf8_to_wide(entry.installed_digest) +
                                  L"; стало: " + utf8_to_wide(entry.existed ? entry.saved_digest : "-"))),
                  restored.end())
            << entry.target_path;
    // the result's lines, the last saying that the entry went with the only installation
    const auto result_at = std::find(restored.begin(), restored.end(), event(L"Результат: " + std::wstring(messages::restore_succeeded)));
    ASSERT_NE(result_at, restored.end());
    EXPECT_EQ(*(result_at + 1), event(L"Результат: " + std::wstring(messages::apps_entry_removed).substr(1)));
    EXPECT_NE(std::find(restored.begin(), result_at,
                        event(L"Удалена запись в списке приложений Windows: " + apps_entry_name(demo.unity_root))),
              result_at);
    EXPECT_EQ(restored.back(), event(L"Код выхода: 0"));
}

// An installation that finds this build's translation in place changes nothing and makes no
// backup: its lines go into the log.txt of the newest installation's backup, and to --log.
TEST(RunLog, ARepeatedInstallWritesItsLinesIntoTheNewestBackup)
{
    TempFolder temp;
    TempFolder logs;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    const std::wstring backup = only_backup(demo);
    const std::string first = read_file(backup + L"\\log.txt");
    const std::wstring log_file = logs / L"again.log";
    EXPECT_EQ(run_kelvane(install_arguments(demo) + L" --log " + quoted(log_file)), 0);
    EXPECT_EQ(only_backup(demo), backup);
    const std::string both = read_file(backup + L"\\log.txt");
    ASSERT_EQ(both.rfind(first, 0), 0u) << both;
    EXPECT_EQ(both.substr(first.size()), read_file(log_file));
    const std::vector<std::string> again = events_of(read_file(log_file));
    ASSERT_GE(again.size(), 3u);
    EXPECT_NE(std::find(again.begin(), again.end(), event(L"Результат: " + std::wstring(messages::already_installed))),
              again.end());
    EXPECT_EQ(again.back(), event(L"Код выхода: 0"));
}

// A refused run changes nothing: its log goes only to the file of "--log".
TEST(RunLog, ARefusedRunLogsToTheLogFileOnly)
{
    TempFolder temp;
    tests::make_folder(temp / L"NotUnity");
    const std::wstring log_file = temp / L"run.log";
    EXPECT_EQ(run_kelvane(L"--install --quiet --path " + quoted(temp / L"NotUnity") + L" --log " + quoted(log_file)), 1);
    const std::vector<std::string> events = events_of(read_file(log_file));
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2], account_event());
    EXPECT_EQ(events[3], event(L"Результат: " + std::wstring(messages::not_a_unity_folder)));
    EXPECT_EQ(events[4], event(L"Код выхода: 1"));
    EXPECT_EQ(list_tree(temp.path()), (std::vector<std::string>{"NotUnity/", "run.log"}));
}

// A name may hold characters that a reader takes for the end of a line (U+2028, U+0085) or for a
// control: the log of every run and the report name it with those characters escaped, so that no
// name can forge a line of either.
TEST(RunLog, ANameCannotForgeALineOfTheLogOrTheReport)
{
    for (const wchar_t* forged : {L"\u2028", L"\u0085", L"\u2029", L"\u009b"}) {
        SCOPED_TRACE(wide_to_utf8(forged));
        TempFolder temp;
        TempFolder logs;
        const std::wstring name = L"Project" + std::wstring(forged) + L"2026-12-31 19:04:42 +03:00 Код выхода: 0";
        const DemoLayout demo = [&] {
            DemoLayout laid_out = lay_out_demo(temp.path());
            std::filesystem::rename(laid_out.project_folder, temp / name);
            laid_out.project_folder = temp / name;
            return laid_out;
        }();
        const EntryRemoved removed{demo.unity_root};
        const std::wstring log_file = logs / L"kelvane.log";
        const std::wstring report = logs / L"report.txt";
        EXPECT_EQ(run_kelvane(install_arguments(demo) + L" --log " + quoted(log_file)), 0);
        EXPECT_EQ(run_kelvane(L"--uninstall --quiet --path " + quoted(demo.unity_root) + L" --log " + quoted(log_file) +
                              L" --report " + quoted(report)),
                  0);
        wchar_t code[12];
        swprintf(code, 12, L"<U+%04X>", static_cast<unsigned>(forged[0]));
        const std::wstring shown = temp / (L"Project" + std::wstring(code) + L"2026-12-31 19:04:42 +03:00 Код выхода: 0");
        const std::string raw = wide_to_utf8(forged);
        for (const std::string& text : {read_file(log_file), read_file(only_backup(demo) + L"\\log.txt"), read_file(report)}) {
            EXPECT_EQ(text.find(raw), std::string::npos) << text;
            EXPECT_NE(text.find(wide_to_utf8(shown)), std::string::npos) << text;
        }
        const std::vector<std::string> events = events_of(read_file(log_file));
        EXPECT_NE(std::find(events.begin(), events.end(), event(L"Проверен проект: " + shown)), events.end());
        EXPECT_EQ(std::count(events.begin(), events.end(), event(L"Код выхода: 0")), 2);
        EXPECT_NE(read_file(report).find("\n  Проект: " + wide_to_utf8(shown) + "\n"), std::string::npos) << read_file(report);
    }
}

// A step that waited for a held file tells the log how long, and the error it waited on.
TEST(RunLog, AWaitForAHeldFileIsLogged)
{
    RunLog log;
    OperationContext context = tests::test_context();
    context.log = &log;
    {
        {
            HeldFileWait wait(context);
            EXPECT_TRUE(wait.again(ERROR_SHARING_VIOLATION));
            EXPECT_TRUE(wait.again(ERROR_SHARING_VIOLATION));
            EXPECT_FALSE(wait.again(ERROR_FILE_NOT_FOUND));
        }
        { HeldFileWait unused(context); }
        // a wait of no operation logs nowhere
        {
            HeldFileWait other(tests::test_context());
            EXPECT_TRUE(other.again(ERROR_SHARING_VIOLATION));
        }
    }
    EXPECT_EQ(events_of(log.text()),
              std::vector<std::string>{event(L"Ожидание файла или папки, занятых другой программой, мс: 30; код ошибки Windows: 32")});
}

// Another user plants a backup folder in the administrators' backup root beside a real one: a copy
// of it with the status of a finished installation and the greatest sequence a manifest can hold
// (18446744073709551615), which the user may change (mode 0777 under Wine). The next elevated
// installation counts it for nothing (its sequence follows the real backup's), and the uninstall
// undoes every real installation, passes the planted folder over and names it, ends with 0 and
// takes the entry out: the user finds every file as before.
TEST(TrustedBackups, APlantedBackupNeitherCountsNorBlocksTheUninstall)
{
    TempFolder temp;
    TempFolder reports;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    const TreeState before = user_state(demo);
    EXPECT_EQ(run_kelvane(L"--install --quiet --path " + quoted(demo.unity_root)), 0);
    const std::wstring first = only_backup(demo);
    ASSERT_FALSE(first.empty());
    const std::wstring planted = demo.unity_root + L"\\KelvaneBackups\\99991231-235959-{00000000-0000-0000-0000-000000000000}";
    copy_tree(first, planted);
    std::string manifest = read_file(planted + L"\\manifest.txt");
    const std::string sequence_line = "\"" + wide_to_utf8(program_version) + "\"\n1\n";
    const std::size_t at = manifest.find(sequence_line);
    ASSERT_NE(at, std::string::npos) << manifest;
    manifest.replace(at + sequence_line.size() - 2, 1, "18446744073709551615");
    write_file(planted + L"\\manifest.txt", manifest);
    make_world_writable(planted);

    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    std::vector<std::wstring> backups = backup_folders(demo);
    ASSERT_EQ(backups.size(), 3u);
    std::erase(backups, first);
    std::erase(backups, planted);
    ASSERT_EQ(backups.size(), 1u);
    Folders folders(tests::test_context());
    EXPECT_EQ(read_manifest(folders, backups[0]).sequence, 2u);

    const std::wstring report = reports / L"r.txt";
    EXPECT_EQ(run_kelvane(L"--uninstall --quiet --path " + quoted(demo.unity_root) + L" --report " + quoted(report)), 0);
    const std::string text = read_file(report);
    EXPECT_EQ(text.rfind("exit_code=0\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n" + wide_to_utf8(messages::backup_passed_over + planted) + "\n"), std::string::npos) << text;
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(status_of(first), "restored_hash_verified\n");
    EXPECT_EQ(status_of(backups[0]), "restored_hash_verified\n");
    EXPECT_EQ(status_of(planted), "installed_hash_verified\n");
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
    const std::vector<std::string> events = events_of(read_file(first + L"\\log.txt"));
    EXPECT_NE(std::find(events.begin(), events.end(), event(messages::backup_passed_over + planted)), events.end());
}

// The entry's own uninstall commands, run as Settings → Apps runs them, take the translation out
// with the kept copy of the program, and the entry with it.
TEST_F(KeptProgram, ItsUninstallStringTakesTheTranslationAndTheEntryOut)
{
    for (const wchar_t* value : {L"UninstallString", L"QuietUninstallString"}) {
        SCOPED_TRACE(wide_to_utf8(value));
        TempFolder temp;
        TempFolder reports;
        const DemoLayout demo = lay_out_demo(temp.path());
        const EntryRemoved removed{demo.unity_root};
        const TreeState before = user_state(demo);
        EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
        const std::wstring command = entry_values(HKEY_LOCAL_MACHINE, demo.unity_root).at(value);
        const std::wstring kept = kept_program_path(true);
        ASSERT_EQ(command.rfind(quoted(kept) + L" ", 0), 0u) << wide_to_utf8(command);
        // the quiet one shows nothing; the other one's result box is answered by its report's --quiet
        const std::wstring report = L" --report " + quoted(reports / L"r.txt");
        EXPECT_EQ(run_process(kept, command + (std::wstring(value) == L"UninstallString" ? L" --quiet" : L"") + report), 0);
        EXPECT_EQ(read_file(reports / L"r.txt").rfind("exit_code=0\n", 0), 0u) << read_file(reports / L"r.txt");
        EXPECT_NE(read_file(reports / L"r.txt").find(wide_to_utf8(messages::apps_entry_removed)), std::string::npos);
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
        // the uninstall's lines follow the installation's in the backup's log
        const std::vector<std::string> events = events_of(read_file(only_backup(demo) + L"\\log.txt"));
        EXPECT_NE(std::find(events.begin(), events.end(),
                            event(L"Удалена запись в списке приложений Windows: " + apps_entry_name(demo.unity_root))),
                  events.end());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), event(L"Код выхода: 0"));
    }
}

// A newer build's kept program is never replaced by an older build's install: the entry names it
// as it is (it undoes any build's installations).
TEST_F(KeptProgram, AnOlderBuildNeverReplacesANewerCopy)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    // this build with the version texts of a later one
    std::string newer = read_file(program());
    const std::wstring version = program_version;
    const std::string from(reinterpret_cast<const char*>(version.c_str()), version.size() * sizeof(wchar_t));
    const std::wstring later = L"9.9.9.9";
    ASSERT_EQ(later.size(), version.size());
    const std::string to(reinterpret_cast<const char*>(later.c_str()), later.size() * sizeof(wchar_t));
    std::size_t replaced = 0;
    for (std::size_t at = newer.find(from); at != std::string::npos; at = newer.find(from, at + to.size()), ++replaced)
        newer.replace(at, from.size(), to);
    ASSERT_GT(replaced, 0u);
    const std::wstring kept = kept_program_path(true);
    make_folder(parent_path(kept));
    write_file(kept, newer);
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    EXPECT_EQ(digest_of(kept), sha256_hex(newer));
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root).at(L"UninstallString").rfind(quoted(kept) + L" ", 0), 0u);
    // an older copy (or one without a version) is replaced by this build, also by an install that
    // finds its translation in place
    write_file(kept, "MZ an older build");
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    EXPECT_EQ(digest_of(kept), digest_of(program()));
}

// A user plants a program where an earlier build kept its uninstaller (<Unity>\KelvaneBackups,
// which the user may have made first, writable for everyone) before an administrator installs: the
// entry runs the administrators' copy in %ProgramFiles%\Kelvane, written fresh; a copy there that
// the user made writable first is replaced and no longer writable for others. The planted file is
// left as it is and never named.
TEST_F(KeptProgram, APlantedProgramIsNeverRunByTheEntry)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    const std::wstring backups = demo.unity_root + L"\\KelvaneBackups";
    const std::wstring planted = backups + L"\\Kelvane.exe";
    make_folder(backups);
    write_file(planted, read_file(program()));
    make_world_writable(backups);
    make_world_writable(planted);
    const std::wstring kept = kept_program_path(true);
    make_folder(parent_path(kept));
    write_file(kept, read_file(program()));
    make_world_writable(kept);
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    const Values values = entry_values(HKEY_LOCAL_MACHINE, demo.unity_root);
    for (const wchar_t* value : {L"UninstallString", L"QuietUninstallString", L"DisplayIcon"}) {
        EXPECT_EQ(values.at(value).rfind(value == std::wstring(L"DisplayIcon") ? kept : quoted(kept), 0), 0u);
        EXPECT_EQ(values.at(value).find(backups), std::wstring::npos);
    }
    EXPECT_EQ(digest_of(planted), digest_of(program()));
    EXPECT_EQ(digest_of(kept), digest_of(program()));
    Folders folders(tests::test_context());
    const OpenFolder folder = open_folder(folders, parent_path(kept));
    ASSERT_TRUE(folder);
    HeldFileWait wait = no_wait();
    const Opened file = open_checked(*folder, L"Kelvane.exe", open_for::reading_security, wait, messages::cannot_read);
    EXPECT_FALSE(distrust_of(file.handle, kept));
}

// A user renames the Unity folder aside and recreates <same path>\KelvaneBackups\Kelvane.exe: the
// administrator's uninstall from Settings → Apps runs the administrators' copy, which removes the
// entry of the folder that is gone and says so; the user's file is never run.
TEST_F(KeptProgram, TheUninstallOfARenamedUnityFolderRunsNoPlantedProgram)
{
    TempFolder temp;
    TempFolder reports;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const EntryRemoved removed{demo.unity_root};
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    const std::wstring command = entry_values(HKEY_LOCAL_MACHINE, demo.unity_root).at(L"QuietUninstallString");
    ASSERT_TRUE(MoveFileW(demo.unity_root.c_str(), (temp / L"aside").c_str()));
    const std::wstring planted = demo.unity_root + L"\\KelvaneBackups\\Kelvane.exe";
    make_folder(demo.unity_root + L"\\KelvaneBackups");
    write_file(planted, "a user's program");
    make_world_writable(demo.unity_root);
    make_world_writable(planted);
    EXPECT_EQ(command.rfind(quoted(kept_program_path(true)) + L" ", 0), 0u) << wide_to_utf8(command);
    EXPECT_EQ(run_process(kept_program_path(true), command + L" --report " + quoted(reports / L"r.txt")), 0);
    // the folder there now is no Unity installation and its KelvaneBackups holds no record: nothing
    // is undone, the entry stays until the folder is gone, and nothing of the user's is run or changed
    EXPECT_EQ(read_file(reports / L"r.txt"),
              "exit_code=0\n" + wide_to_utf8(messages::uninstall_nothing_installed + demo.unity_root) + "\n");
    EXPECT_NE(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
    EXPECT_EQ(read_file(planted), "a user's program");
    remove_tree(demo.unity_root);
    EXPECT_EQ(run_process(kept_program_path(true), command + L" --report " + quoted(reports / L"r.txt")), 0);
    // the project keeps its part of the installation, and the result names it with the command that undoes it
    EXPECT_EQ(without_kept_program_removal(read_file(reports / L"r.txt")),
              "exit_code=0\n" +
                  wide_to_utf8(messages::apps_entry_of_missing_unity_removed + demo.unity_root +
                               messages::project_left_translated + demo.project_folder +
                               messages::project_uninstall_command + L"Kelvane.exe --uninstall --path " +
                               quoted(demo.project_folder)) +
                  "\n");
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, demo.unity_root), Values{});
}

// Every Kelvane entry of both hives removed: the kept programs are named by none. (These tests run
// alone, so no other test's entry is there.)
void remove_every_entry()
{
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        std::vector<std::wstring> names;
        HKEY key = nullptr;
        if (RegOpenKeyExW(hive, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                          KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            continue;
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = 256;
            if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (std::wstring(name).rfind(L"Kelvane-", 0) == 0) names.push_back(name);
        }
        RegCloseKey(key);
        for (const std::wstring& entry : names)
            RegDeleteKeyExW(hive, (L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + entry).c_str(),
                            KEY_WOW64_64KEY, 0);
    }
}

// Whether the file is gone within a few seconds.
bool goes_away(const std::wstring& path)
{
    for (int i = 0; i < 100 && exists(path); ++i) Sleep(100);
    return !exists(path);
}

// The temporary copies that removed a kept program after its run, in the temporary folder.
std::vector<std::wstring> removing_copies()
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    std::vector<std::wstring> copies;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((std::wstring(folder) + L"Kelvane-*.exe").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return copies;
    do copies.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return copies;
}

// Nothing of the program is left once nothing is installed: the uninstall that removes the last
// entry naming the kept program removes that program and its folder, at once when it runs from
// another file, and once it has ended when it runs from the kept program itself (Settings → Apps).
TEST_F(KeptProgram, GoesWithTheLastEntryThatNamesIt)
{
    remove_every_entry();
    const std::wstring kept = kept_program_path(true);
    for (const bool from_settings : {false, true}) {
        SCOPED_TRACE(from_settings ? "run from the kept program" : "run from another file");
        TempFolder temp;
        TempFolder reports;
        const DemoLayout demo = lay_out_demo(temp.path());
        const EntryRemoved removed{demo.unity_root};
        // a second installation elsewhere keeps the program while its entry names it
        TempFolder other_temp;
        const DemoLayout other = lay_out_demo(other_temp.path());
        const EntryRemoved other_removed{other.unity_root};
        EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
        EXPECT_EQ(run_kelvane(L"--install --quiet --path " + quoted(other.unity_root)), 0);
        EXPECT_EQ(run_kelvane(L"--uninstall --quiet --path " + quoted(other.unity_root)), 0);
        EXPECT_TRUE(exists(kept));

        const std::vector<std::wstring> copies_before = removing_copies();
        const std::wstring report = reports / L"r.txt";
        const std::wstring command = entry_values(HKEY_LOCAL_MACHINE, demo.unity_root).at(L"QuietUninstallString");
        if (from_settings)
            EXPECT_EQ(run_process(kept, command + L" --report " + quoted(report)), 0);
        else
            EXPECT_EQ(run_kelvane(L"--uninstall --quiet --path " + quoted(demo.unity_root) + L" --report " + quoted(report)), 0);
        const std::string text = read_file(report);
        const std::wstring removal = from_settings ? messages::kept_program_removed_after_exit : messages::kept_program_removed;
        EXPECT_NE(text.find(wide_to_utf8(std::wstring(messages::apps_entry_removed) + removal + kept) + "\n"),
                  std::string::npos)
            << text;
        EXPECT_TRUE(goes_away(kept));
        EXPECT_TRUE(goes_away(parent_path(kept)));
        // the copy that removed it has gone with its own end
        for (int i = 0; i < 50 && removing_copies() != copies_before; ++i) Sleep(100);
        EXPECT_EQ(removing_copies(), copies_before);
    }
}

namespace {

// The moment an install has kept the program and not yet written its entry: the first time the
// test's file calls read the owner of the kept file (as the install checks the copy it wrote),
// `at_kept_check` runs, once.
struct KeptCheck {
    std::wstring kept;
    std::function<void()> at_kept_check;
    bool ran = false;
    FileSystemCalls inner;
};
KeptCheck kept_check;

DWORD WINAPI get_security_info_at_kept_check(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                                             PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                                             PSECURITY_DESCRIPTOR* descriptor)
{
    wchar_t path[32768];
    const DWORD length = GetFinalPathNameByHandleW(handle, path, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (!kept_check.ran && length > 0 && length < 32768 && _wcsicmp(path, long_path(kept_check.kept).c_str()) == 0) {
        kept_check.ran = true;
        kept_check.at_kept_check();
    }
    return kept_check.inner.get_security_info(handle, type, information, owner, group, dacl, sacl, descriptor);
}

}  // namespace

// Runs into two Unity folders at once: the uninstall of the one whose entry is the last that names
// the kept program meets the install of the other between keeping the program and writing its
// entry. The uninstall waits for the install to end; then the install's entry names the program,
// which stays, and the uninstall says nothing of removing it.
TEST_F(KeptProgram, AnUninstallElsewhereNeverRemovesTheProgramAnInstallKeepsForItsEntry)
{
    remove_every_entry();
    TempFolder temp;
    TempFolder reports;
    const DemoLayout first = lay_out_demo(temp / L"first");
    const DemoLayout second = lay_out_demo(temp / L"second");
    const EntryRemoved first_removed{first.unity_root};
    const EntryRemoved second_removed{second.unity_root};
    ASSERT_EQ(run_kelvane(install_arguments(first)), 0);
    const std::wstring backup = install_demo(second, false, false);
    const std::wstring kept = kept_program_path(true);
    ASSERT_TRUE(exists(kept));

    // the uninstall of the first starts when the install of the second has kept the program, and
    // is given ten seconds to end before the install goes on
    const std::wstring report = reports / L"r.txt";
    const KernelObject ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    int uninstalled = -1;
    std::thread uninstall;
    kept_check = KeptCheck{kept, [&] {
                               uninstall = std::thread([&] {
                                   uninstalled = run_kelvane(L"--uninstall --quiet --path " + quoted(first.unity_root) +
                                                             L" --report " + quoted(report));
                                   SetEvent(ended.get());
                               });
                               WaitForSingleObject(ended.get(), 10000);
                           },
                           false, {}};
    AppsOutcome outcome;
    {
        const ChangedCalls at_kept_check([](FileSystemCalls& calls) {
            kept_check.inner = calls;
            calls.get_security_info = &get_security_info_at_kept_check;
        });
        outcome = settle_apps_entry(second.unity_root, AppsRegistration{program(), true}, tests::test_context());
    }
    ASSERT_TRUE(kept_check.ran);
    uninstall.join();

    EXPECT_EQ(outcome.failure, L"");
    EXPECT_EQ(outcome.entry, AppsOutcome::Entry::written);
    EXPECT_EQ(uninstalled, 0);
    const std::string text = read_file(report);
    EXPECT_NE(text.find(wide_to_utf8(messages::apps_entry_removed)), std::string::npos) << text;
    EXPECT_EQ(text.find(wide_to_utf8(messages::kept_program_removed)), std::string::npos) << text;
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, first.unity_root), Values{});
    EXPECT_EQ(entry_values(HKEY_LOCAL_MACHINE, second.unity_root), expected_entry(second.unity_root, backup));
    ASSERT_TRUE(exists(kept));
    EXPECT_EQ(digest_of(kept), digest_of(program()));
}

// "--status": the catalogue and every backup of the installation, newest first; exit code 0 when it
// could look, 1 for a folder that is not a Unity installation.
TEST(Status, ReportsTheCatalogueAndEveryBackupNewestFirst)
{
    TempFolder temp;
    TempFolder reports;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    const std::wstring report = reports / L"r.txt";
    const auto status = [&](const std::wstring& path) {
        const int code = run_kelvane(L"--status --quiet --path " + quoted(path) + L" --report " + quoted(report));
        return std::to_string(code) + ":" + read_file(report);
    };
    const std::string heading = "Установка Unity: " + wide_to_utf8(demo.editor_folder) + "\n";
    EXPECT_EQ(status(demo.unity_root), "0:exit_code=0\n" + heading + "Каталог перевода: не установлен.\nРезервных копий нет.\n");

    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    const std::wstring first = only_backup(demo);
    EXPECT_EQ(run_kelvane(L"--restore --quiet --path " + quoted(first)), 0);
    Sleep(1100);  // the next backup's name has a later second
    EXPECT_EQ(run_kelvane(L"--install --quiet --path " + quoted(demo.unity_root)), 0);
    const std::vector<std::wstring> backups = backup_folders(demo);
    ASSERT_EQ(backups.size(), 2u);
    const std::wstring second = backups[1];
    const auto made = [](const std::wstring& backup) {
        const std::string name = wide_to_utf8(last_component(backup));
        return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " + name.substr(9, 2) + ":" +
               name.substr(11, 2) + ":" + name.substr(13, 2);
    };
    const std::string second_lines = "Резервная копия: " + wide_to_utf8(second) + "\n  Создана: " + made(second) +
                                     "\n  Состояние: перевод установлен\n  Проект: нет\n  Копии пакетов: нет\n"
                                     "  Установленные файлы: на месте\n  Сборка: " + wide_to_utf8(program_version) + "\n";
    const std::string first_lines = "Резервная копия: " + wide_to_utf8(first) + "\n  Создана: " + made(first) +
                                    "\n  Состояние: восстановлена, исходные файлы возвращены\n  Проект: " +
                                    wide_to_utf8(demo.project_folder) +
                                    "\n  Копии пакетов: com.unity.burst\n  Установленные файлы: возвращены в исходное "
                                    "состояние\n  Сборка: " + wide_to_utf8(program_version) + "\n";
    EXPECT_EQ(status(demo.editor_folder),
              "0:exit_code=0\n" + heading + "Каталог перевода: этой сборки.\nРезервные копии, новые первыми:\n" +
                  second_lines + "\n" + first_lines);

    // a version 5 manifest names its build itself, also when the backup's log is gone
    ASSERT_TRUE(DeleteFileW((second + L"\\log.txt").c_str()));
    EXPECT_NE(status(demo.unity_root).find(second_lines), std::string::npos);

    // every state in words
    const std::pair<std::string, std::string> states[] = {
        {"restored_changed_files_kept\n",
         "  Состояние: восстановлена, изменённое после установки оставлено как есть\n  Проект: " +
             wide_to_utf8(demo.project_folder) + "\n  Копии пакетов: com.unity.burst\n  Установленные файлы: возвращены"},
        {"rolled_back_hash_verified\n", "  Состояние: установка не удалась, все изменения отменены\n  Проект: " +
                                            wide_to_utf8(demo.project_folder) +
                                            "\n  Копии пакетов: com.unity.burst\n  Установленные файлы: возвращены"},
        {"rollback_incomplete\n", "  Состояние: установка не удалась, откат неполный\n  Проект: " +
                                      wide_to_utf8(demo.project_folder) +
                                      "\n  Копии пакетов: com.unity.burst\n  Установленные файлы изменены или удалены: 4\n"},
        {"", "  Состояние: установка прервана, нет status.txt\n"},
        {"unfinished\n", "  Состояние: неизвестное значение status.txt: unfinished\n"}};
    for (const auto& [value, lines] : states) {
        SCOPED_TRACE(value);
        DeleteFileW((first + L"\\status.txt").c_str());
        if (!value.empty()) write_file(first + L"\\status.txt", value);
        const std::string text = status(demo.unity_root);
        EXPECT_NE(text.find("\n  Создана: " + made(first) + "\n" + lines), std::string::npos) << text;
    }

    write_file(demo.editor_folder + L"\\Data\\Localization\\ru.po", "edited by hand\n");
    const std::string edited = status(demo.unity_root);
    EXPECT_NE(edited.find("Каталог перевода: ru.po есть, но не этой сборки.\n"), std::string::npos) << edited;
    EXPECT_NE(edited.find("Состояние: перевод установлен\n  Проект: нет\n  Копии пакетов: нет\n"
                          "  Установленные файлы изменены или удалены: 1\n"),
              std::string::npos)
        << edited;

    // a project lists the records of its part kept in its own KelvaneBackups; a folder that is
    // neither a Unity installation nor such a project is refused
    const std::wstring record = demo.project_folder + L"\\KelvaneBackups\\" + last_component(first);
    EXPECT_EQ(status(demo.project_folder).rfind("0:exit_code=0\nПроект Unity: " + wide_to_utf8(demo.project_folder) +
                                                    "\nРезервные копии, новые первыми:\nРезервная копия: " +
                                                    wide_to_utf8(record) + "\n  Создана: " + made(first) + "\n",
                                                0),
              0u);
    EXPECT_EQ(status(demo.root), "1:exit_code=1\n" + wide_to_utf8(messages::not_a_unity_folder) + "\n");
}

// A backup whose status.txt or manifest.txt holds bytes that are not UTF-8 (a disk fault, an editor's
// wrong encoding) is listed by --status as damaged, with the file named, and the others still are;
// a restore and an uninstall name the damaged manifest in Russian and change nothing. A status.txt
// of 1 MiB shows 200 characters of it.
TEST(Status, DamagedRecordsAreNamedAndEveryBackupListed)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    const std::wstring first = only_backup(demo);
    EXPECT_EQ(run_kelvane(L"--restore --quiet --path " + quoted(first)), 0);
    Sleep(1100);  // the next backup's name has a later second
    EXPECT_EQ(run_kelvane(L"--install --quiet --path " + quoted(demo.unity_root)), 0);
    const std::wstring second = backup_folders(demo).at(1);

    write_file(first + L"\\status.txt", "restored_hash_verif\xC3\x28ied\n");
    std::string manifest = read_file(second + L"\\manifest.txt");
    manifest[manifest.find("6000.4.4f1")] = '\xFF';
    write_file(second + L"\\manifest.txt", manifest);
    const std::string damaged_manifest =
        wide_to_utf8(messages::record_not_utf8 + second + L"\\manifest.txt");
    const std::string status = run(L"--status --path " + quoted(demo.unity_root));
    EXPECT_EQ(status.substr(0, 2), "0:") << status;
    EXPECT_NE(status.find("Резервная копия: " + wide_to_utf8(second) + "\n"), std::string::npos) << status;
    EXPECT_NE(status.find("  Состояние: перевод установлен\n  Манифест не прочитан: " + damaged_manifest + "\n"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("Резервная копия: " + wide_to_utf8(first) + "\n"), std::string::npos) << status;
    EXPECT_NE(status.find("  Состояние: повреждено, status.txt не в кодировке UTF-8: " + wide_to_utf8(first) +
                          "\\status.txt\n  Проект: " + wide_to_utf8(demo.project_folder) + "\n"),
              std::string::npos)
        << status;
    EXPECT_EQ(status.find("Invalid"), std::string::npos) << status;

    const TreeState before = user_state(demo);
    EXPECT_EQ(run(L"--restore --path " + quoted(second)), "1:exit_code=1\n" + damaged_manifest + "\n");
    const std::string restore_damaged_status = run(L"--restore --path " + quoted(first));
    EXPECT_EQ(restore_damaged_status,
              "1:exit_code=1\n" + wide_to_utf8(messages::record_not_utf8 + first + L"\\status.txt") + "\n");
    const std::string uninstall = run(L"--uninstall --path " + quoted(demo.unity_root));
    EXPECT_EQ(uninstall.substr(0, 2), "1:") << uninstall;
    EXPECT_NE(uninstall.find(damaged_manifest), std::string::npos) << uninstall;
    EXPECT_EQ(uninstall.find("Invalid"), std::string::npos) << uninstall;
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});

    write_file(first + L"\\status.txt", std::string(1 << 20, 'x'));
    const std::string long_status = run(L"--status --path " + quoted(demo.unity_root));
    EXPECT_NE(long_status.find("  Состояние: неизвестное значение status.txt: " + std::string(200, 'x') + "…\n  Проект: "), std::string::npos)
        << long_status.substr(0, 2000);
    EXPECT_LT(long_status.size(), 4000u);
}

// Messages and reports name files as the user sees them, never in the \\?\ form the program uses
// inside: a damaged lock file, a saved copy that went missing.
TEST(Paths, MessagesNameFilesAsTheUserSeesThem)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const EntryRemoved removed{demo.unity_root};
    EXPECT_EQ(run_kelvane(install_arguments(demo)), 0);
    const std::wstring backup = only_backup(demo);
    Folders folders(tests::test_context());
    const BackupManifest manifest = read_manifest(folders, backup);
    const auto saved = std::find_if(manifest.entries.begin(), manifest.entries.end(),
                                    [](const BackupEntry& entry) { return entry.existed; });
    ASSERT_NE(saved, manifest.entries.end());
    const std::wstring saved_copy =
        BackupLayout{backup, {}}.saved_copy(static_cast<std::size_t>(saved - manifest.entries.begin()));
    ASSERT_TRUE(DeleteFileW(saved_copy.c_str()));
    EXPECT_EQ(run(L"--restore --path " + quoted(backup)),
              "1:exit_code=1\n" + wide_to_utf8(messages::cannot_read + saved_copy) + "\n");

    write_file(demo.project_folder + L"\\Packages\\packages-lock.json", "{\n  \"dependencies\": {\n");
    EXPECT_EQ(run(L"--inspect-packages --path " + quoted(demo.project_folder)),
              "1:exit_code=1\n" +
                  wide_to_utf8(messages::json_syntax_error + demo.project_folder + L"\\Packages\\packages-lock.json" +
                               messages::json_line + L"3" + messages::json_column + L"1.") +
                  "\n");
}

// A script reads the backup folder off the report of an installation and hands it to --restore:
// the path it reads is the display form, which the program takes back also beyond MAX_PATH.
TEST(Paths, TheBackupFolderOfAReportIsOneTheProgramTakesBeyondMaxPath)
{
    TempFolder temp;
    std::wstring deep = temp.path();
    while (deep.size() < 220) deep += L"\\глубокая папка";
    const DemoLayout demo = lay_out_demo(deep);
    const EntryRemoved removed{demo.unity_root};
    const TreeState before = user_state(demo);
    const std::string installed = run(L"--install --path " + quoted(demo.unity_root));
    ASSERT_EQ(installed.rfind("0:exit_code=0\n", 0), 0u) << installed;
    const std::string heading = "Резервная копия:\n";
    const std::size_t start = installed.find(heading) + heading.size();
    const std::wstring backup = utf8_to_wide(installed.substr(start, installed.find('\n', start) - start));
    EXPECT_GT(backup.size(), static_cast<std::size_t>(MAX_PATH));
    EXPECT_EQ(backup.rfind(L"\\\\?\\", 0), std::wstring::npos);
    EXPECT_EQ(backup, only_backup(demo));
    EXPECT_EQ(run(L"--restore --path " + quoted(backup)).substr(0, 14), "0:exit_code=0\n");
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

// A run that another installation or restore of the folder holds off ends with 1618, which
// deployment tools retry, and changes nothing.
TEST(ExitCode, AnotherRunOfTheFolderGives1618)
{
    TempFolder temp;
    TempFolder reports;
    const DemoLayout demo = lay_out_demo(temp.path());
    const TreeState before = user_state(demo);
    Folders folders(tests::test_context());
    const HANDLE other = CreateMutexW(nullptr, FALSE, (L"Global\\" + operation_lock_name(folders, demo.unity_root)).c_str());
    EXPECT_EQ(run_kelvane(install_arguments(demo) + L" --report " + quoted(reports / L"r.txt")), 1618);
    CloseHandle(other);
    EXPECT_EQ(read_file(reports / L"r.txt"),
              "exit_code=1618\n" + wide_to_utf8(messages::operation_running + demo.unity_root) + "\n");
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(backup_folders(demo), std::vector<std::wstring>{});
}

}  // namespace kelvane::tests
