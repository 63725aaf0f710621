// An elevated run writes what a backup holds into the editor and a project, so it takes a backup
// only when nobody but the administrators and its own account could have written it; it makes the
// backup root beside Editor for administrators only. Under Wine every file is the running user's
// and the permissions come from the Unix mode: other owners are emulated (FakeSecurity), while a
// backup that others may write (mode 0777) is refused by the real check.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "backup/backup_folder.h"
#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "backup_fixture.h"
#include "files/entries.h"
#include "files/security.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/restore.h"
#include "record/backup_layout.h"
#include "support/fake_security.h"
#include "support/forged_backup.h"
#include "support/test_support.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

const std::wstring administrators_only = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

DemoOptions standard_files_and_script()
{
    DemoOptions options;
    options.package_files = false;
    options.package_copy = false;
    return options;
}

std::wstring other_owner_sddl() { return std::wstring(L"O:") + other_user_sid + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"; }

std::wstring refusal(const std::wstring& folder, const wchar_t* why, const std::wstring& accounts, const std::wstring& entry)
{
    return messages::backup_untrusted + folder + why + accounts + L" — " + entry + messages::backup_untrusted_remedy;
}

const std::wstring everyone = L"Everyone (S-1-1-0)";

// How a user's hand shows on the forged backup, and what the refusal says of it.
struct Planted {
    const char* name;
    std::function<void(FakeSecurity&, const std::wstring& forged)> plant;
    const wchar_t* why;
    std::wstring accounts;
    std::wstring entry;  // relative to the forged folder, empty for the folder itself
};
const std::vector<Planted> planted = {
    {"folder of another owner", [](FakeSecurity& fake, const std::wstring& forged) { fake.show(forged, other_owner_sddl()); },
     messages::backup_owned_by_other, other_user_sid, L""},
    {"folder that others may write", [](FakeSecurity&, const std::wstring& forged) { make_world_writable(forged); },
     messages::backup_writable_by_others, everyone, L""},
    {"manifest of another owner",
     [](FakeSecurity& fake, const std::wstring& forged) { fake.show(forged + L"\\manifest.txt", other_owner_sddl()); },
     messages::backup_owned_by_other, other_user_sid, L"manifest.txt"},
    {"manifest that others may write",
     [](FakeSecurity&, const std::wstring& forged) { make_world_writable(forged + L"\\manifest.txt"); },
     messages::backup_writable_by_others, everyone, L"manifest.txt"},
    {"another owner's account may write the folder",
     [](FakeSecurity& fake, const std::wstring& forged) {
         fake.show(forged, std::wstring(L"O:BAD:(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x100116;;;") + other_user_sid + L")");
     },
     messages::backup_writable_by_others, other_user_sid, L""},
};

}  // namespace

// The forged backup of the other user's project is refused by an elevated restore, both when its
// script entry would write the attacker's script and when it would delete the project's script:
// no byte anywhere changes, and the real backup still says its installation is in place.
TEST(TrustedBackups, ForgedBackupIsRefusedByAnElevatedRestore)
{
    for (const bool script_existed : {true, false}) {
        for (const Planted& p : planted) {
            SCOPED_TRACE(std::string(p.name) + (script_existed ? ", script existed" : ", script added"));
            InstalledDemo demo(standard_files_and_script());
            const std::wstring forged = forge_backup_beside(demo.backup_folder, script_existed);
            FakeSecurity fake;
            p.plant(fake, forged);
            const auto before = snapshot_tree(demo.temp.path());
            const std::wstring entry = p.entry.empty() ? forged : append_path(forged, p.entry);
            EXPECT_EQ(failure_text([&] { run_restore(forged, tests::test_context()); }), refusal(forged, p.why, p.accounts, entry));
            // the fixed uninstall command takes the newest installed backup of the Unity folder that the
            // administrators' backup root may hold: the forged one is passed over
            EXPECT_EQ(backup_folder_to_restore(demo.unity_root, tests::test_context()), demo.backup_folder);
            Folders folders(tests::test_context());
            EXPECT_EQ(passed_over_backups(folders, parent_path(demo.backup_folder)), std::vector<std::wstring>{forged});
            EXPECT_EQ(snapshot_tree(demo.temp.path()), before);
            EXPECT_EQ(read_file(demo.backup_folder + L"\\status.txt"), "installed_hash_verified\n");
        }
    }
}

// What the check guards against: the same forged backup, taken by a restore that is not elevated
// (which keeps the rule of before, since such a run writes only where its user may), puts the
// attacker's script into the project. A real backup that others may write is taken then too.
TEST(TrustedBackups, RestoreThatIsNotElevatedTakesBackupsAsBefore)
{
    {
        InstalledDemo demo(standard_files_and_script());
        const std::wstring forged = forge_backup_beside(demo.backup_folder, true);
        make_world_writable(forged);
        FakeSecurity fake;
        fake.not_elevated();
        run_restore(forged, tests::test_context());
        EXPECT_EQ(read_file(demo.target(2)), attacker_script);
    }
    InstalledDemo demo(standard_files_and_script());
    make_world_writable(demo.backup_folder);
    make_world_writable(demo.manifest_path());
    EXPECT_NE(failure_text([&] { run_restore(demo.backup_folder, tests::test_context()); }), L"");
    FakeSecurity fake;
    fake.not_elevated();
    run_restore(demo.backup_folder, tests::test_context());
    EXPECT_EQ(snapshot_tree(demo.temp.path(), outside_backups), demo.before_installation);
}

// --restore --path <the forged folder>, through the executable: the forged backup that others may
// write is refused with exit code 1 and nothing changes.
TEST(TrustedBackups, ForgedBackupIsRefusedByTheExecutable)
{
    InstalledDemo demo(standard_files_and_script());
    const std::wstring forged = forge_backup_beside(demo.backup_folder, true);
    make_world_writable(forged);
    const auto before = snapshot_tree(demo.temp.path());
    TempFolder reports;
    const std::wstring exe = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
    EXPECT_EQ(run_process(exe, L"Kelvane.exe --restore --quiet --path \"" + forged + L"\" --report \"" +
                                   (reports / L"r.txt") + L"\""),
              1);
    EXPECT_EQ(read_file(reports / L"r.txt"),
              "exit_code=1\n" + wide_to_utf8(refusal(forged, messages::backup_writable_by_others, everyone, forged)) + "\n");
    EXPECT_EQ(snapshot_tree(demo.temp.path()), before);
}

// Every entry of the backup folder counts, and original-packages with the package folders in it.
TEST(TrustedBackups, EveryEntryOfTheBackupCounts)
{
    InstalledDemo demo;
    const BackupLayout layout = demo.layout();
    for (const std::wstring& entry : {layout.status(), layout.saved_copy(0),
                                      append_path(demo.backup_folder, saved_packages_name),
                                      layout.saved_package(utf8_to_wide(copied_package))}) {
        SCOPED_TRACE(wide_to_utf8(entry));
        FakeSecurity fake;
        fake.show(entry, other_owner_sddl());
        Folders folders(tests::test_context());
        EXPECT_EQ(failure_text([&] { read_manifest(folders, demo.backup_folder); }),
                  refusal(demo.backup_folder, messages::backup_owned_by_other, other_user_sid, entry));
    }
    // the real backup itself is trusted
    Folders folders(tests::test_context());
    EXPECT_NO_THROW(read_manifest(folders, demo.backup_folder));
}

// An elevated run makes the backup root for administrators only; a run that is not elevated lets
// it inherit the permissions of the Unity folder.
TEST(TrustedBackups, ElevatedRunMakesTheBackupRootForAdministratorsOnly)
{
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        TempFolder temp;
        const std::wstring editor = temp / L"Unity\\Editor";
        make_folder(editor);
        FakeSecurity fake;
        if (!elevated) fake.not_elevated();
        Folders folders(tests::test_context());
        const std::wstring backup = make_backup_folder(folders, editor);
        EXPECT_EQ(FakeSecurity::created_folders(),
                  (std::vector<std::pair<std::wstring, std::wstring>>{
                      {L"KelvaneBackups", elevated ? administrators_only : L""}, {last_component(backup), L""}}));
        EXPECT_EQ(FakeSecurity::security_changes().size(), 0u);
    }
}

// A backup root that an elevated run finds but cannot trust (a user made it first, or others may
// write it) gets the administrators as owner and their permissions before anything is written into
// it; the folders already inside keep theirs, so a backup planted there stays untrusted. A root it
// trusts, or a run that is not elevated, leaves the root as it is.
TEST(TrustedBackups, UntrustedBackupRootIsMadeTheAdministratorsBeforeUse)
{
    struct Case {
        const char* name;
        bool elevated;
        std::function<void(FakeSecurity&, const std::wstring& root)> plant;
        bool secured;
        bool trusted_after;  // as the real check sees the root afterwards
    };
    const std::vector<Case> cases = {
        {"others may write it", true, [](FakeSecurity&, const std::wstring& root) { make_world_writable(root); }, true, true},
        {"another owner", true, [](FakeSecurity& fake, const std::wstring& root) { fake.show(root, other_owner_sddl()); }, true,
         false},
        {"trusted", true, [](FakeSecurity&, const std::wstring&) {}, false, true},
        {"not elevated", false, [](FakeSecurity&, const std::wstring& root) { make_world_writable(root); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::wstring editor = temp / L"Unity\\Editor";
        const std::wstring root = temp / L"Unity\\KelvaneBackups";
        const std::wstring planted_backup = append_path(root, forged_backup_name);
        make_folder(editor);
        make_folder(planted_backup);
        make_world_writable(planted_backup);
        FakeSecurity fake;
        if (!c.elevated) fake.not_elevated();
        c.plant(fake, root);
        Folders folders(tests::test_context());
        make_backup_folder(folders, editor);
        const auto changes = FakeSecurity::security_changes();
        if (c.secured) {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(_wcsicmp(changes[0].first.c_str(), long_path(root).c_str()), 0) << wide_to_utf8(changes[0].first);
            EXPECT_EQ(changes[0].second, administrators_only);
        } else {
            EXPECT_EQ(changes.size(), 0u);
        }
        const auto distrust_of_folder = [](const std::wstring& folder) {
            const FileHandle handle(CreateFileW(long_path(folder).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                                    tests::test_context());
            EXPECT_TRUE(handle);
            return distrust_of(handle, folder);
        };
        EXPECT_EQ(distrust_of_folder(root).has_value(), !c.trusted_after);
        // the planted backup inside keeps the permissions it had
        EXPECT_TRUE(distrust_of_folder(planted_backup).has_value());
    }
}
