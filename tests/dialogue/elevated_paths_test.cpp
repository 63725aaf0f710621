// The paths handed to the elevated copy: drive letters of the user's own logon session (network
// drives, SUBST drives) are turned into what the elevated copy can reach, or the run stops before
// the relaunch. Windows' answers about the drives come from a fake behind the shell calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "dialogue_texts.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "frontend/elevation.h"
#include "frontend/run.h"
#include "install/install.h"
#include "scripted_shell.h"
#include "support/saved_shell_calls.h"
#include "support/test_support.h"
#include "unity/unity_layout.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

// One drive letter as the user's session sees it.
struct FakeDrive {
    unsigned int type = DRIVE_FIXED;
    std::wstring device;  // the QueryDosDeviceW target; empty: the query fails
    std::wstring share;   // for DRIVE_REMOTE: the UNC root; empty: WNetGetUniversalNameW fails
};

std::map<std::wstring, FakeDrive> fake_drives;  // by "N:"

const FakeDrive* fake_drive(const std::wstring& path)
{
    const auto found = fake_drives.find(path.substr(0, 2));
    return found == fake_drives.end() ? nullptr : &found->second;
}
unsigned int fake_type(const std::wstring& root)
{
    const FakeDrive* drive = fake_drive(root);
    return drive != nullptr ? drive->type : DRIVE_NO_ROOT_DIR;
}
std::wstring fake_universal_name(const std::wstring& path)
{
    const FakeDrive* drive = fake_drive(path);
    return drive != nullptr && drive->type == DRIVE_REMOTE && !drive->share.empty() ? drive->share + path.substr(2)
                                                                                   : std::wstring();
}
std::wstring fake_device(const std::wstring& drive_name)
{
    const FakeDrive* drive = fake_drive(drive_name);
    return drive != nullptr ? drive->device : std::wstring();
}

// Installs the fake drives for its lifetime.
class FakeDrives {
public:
    explicit FakeDrives(std::map<std::wstring, FakeDrive> drives)
    {
        fake_drives = std::move(drives);
        shell_calls().drive_type = fake_type;
        shell_calls().universal_name = fake_universal_name;
        shell_calls().dos_device_target = fake_device;
    }

private:
    SavedShellCalls saved_;
};

const std::wstring unreachable = messages::session_drive_refused;

FakeDrive volume(const wchar_t* device) { return FakeDrive{DRIVE_FIXED, device, L""}; }
FakeDrive network(const wchar_t* share) { return FakeDrive{DRIVE_REMOTE, L"\\Device\\LanmanRedirector", share}; }

}  // namespace

TEST(PathForElevatedCopy, NetworkAndSubstDrivesTakeTheirLastingForm)
{
    FakeDrives drives({
        {L"C:", volume(L"\\Device\\HarddiskVolume3")},
        {L"N:", network(L"\\\\server\\share")},
        {L"M:", network(L"")},
        {L"S:", volume(L"\\??\\C:\\Users\\Аня\\Проекты")},
        {L"R:", volume(L"\\??\\C:\\")},
        {L"T:", volume(L"\\??\\UNC\\server\\share\\dir")},
        {L"U:", volume(L"\\??\\N:\\deep")},
        {L"V:", volume(L"\\??\\W:\\")},
        {L"W:", volume(L"\\??\\V:\\")},
        {L"X:", volume(L"")},
        {L"Y:", volume(L"\\??\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\")},
    });
    const struct {
        const wchar_t* path;
        const wchar_t* reachable;  // empty: refused
    } cases[] = {
        {L"C:\\Program Files\\Unity\\Editor", L"C:\\Program Files\\Unity\\Editor"},
        {L"N:\\Unity\\Editor", L"\\\\server\\share\\Unity\\Editor"},
        {L"N:\\", L"\\\\server\\share\\"},
        {L"S:\\Game", L"C:\\Users\\Аня\\Проекты\\Game"},
        {L"S:\\", L"C:\\Users\\Аня\\Проекты"},
        {L"R:\\Game", L"C:\\Game"},
        {L"T:\\Game", L"\\\\server\\share\\dir\\Game"},
        {L"U:\\Game", L"\\\\server\\share\\deep\\Game"},
        {L"\\\\server\\share\\Game", L"\\\\server\\share\\Game"},
        {L"X:\\Game", L"X:\\Game"},
        {L"M:\\Game", L""},
        {L"V:\\Game", L""},
        {L"Y:\\Game", L""},
    };
    for (const auto& c : cases) {
        if (*c.reachable != L'\0')
            EXPECT_EQ(path_for_elevated_copy(c.path), c.reachable) << wide_to_utf8(c.path);
        else
            EXPECT_EQ(failure_text([&] { path_for_elevated_copy(c.path); }), unreachable + c.path) << wide_to_utf8(c.path);
    }
}

namespace {

// An installation made before, so that the dialogue has a real backup folder to offer.
class RelaunchedRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        backup = run_install(InstallRequest{lay_out_editor(temp / L"Unity", L"6000_4_4f1"), L"", false, false}, tests::test_context()).backup_folder;
        before = snapshot_tree(temp.path());
    }
    // The drive of the temporary folder as a network drive of the user's session.
    std::map<std::wstring, FakeDrive> temp_on_network_drive(const wchar_t* share) const
    {
        return {{temp.path().substr(0, 2), network(share)}};
    }

    TempFolder temp;
    std::wstring backup;
    std::vector<std::pair<std::string, std::string>> before;
};

}  // namespace

TEST_F(RelaunchedRestore, BackupOnANetworkDriveReachesTheElevatedCopyByItsUncPath)
{
    ScriptedShell shell({press(restore_choice), choose(backup), press(restore_confirm_choice)}, false, 0);
    FakeDrives drives(temp_on_network_drive(L"\\\\fileserver\\c"));
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(shell.relaunches(), std::vector<std::wstring>{L"--restore --path \"\\\\fileserver\\c" + backup.substr(2) + L"\""});
    EXPECT_EQ(shell.shown().size(), 3u);
}

TEST_F(RelaunchedRestore, DriveWithoutALastingPathStopsBeforeTheRelaunch)
{
    ScriptedShell shell({press(restore_choice), choose(backup), press(restore_confirm_choice), press(IDOK)}, false, 0);
    FakeDrives drives(temp_on_network_drive(L""));
    EXPECT_EQ(run_program({}), 1);
    EXPECT_EQ(shell.relaunches(), std::vector<std::wstring>{});
    ASSERT_EQ(shell.shown().size(), 4u);
    EXPECT_EQ(shell.shown().back().text, unreachable + backup);
    EXPECT_EQ(shell.shown().back().style, static_cast<unsigned int>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(snapshot_tree(temp.path()), before);
}

// A copy of the backup folder in Downloads is refused before the user is asked to confirm: named,
// with the choice again; "Выход" there ends the dialogue with code 2.
TEST_F(RelaunchedRestore, BackupFolderOutOfItsPlaceIsRefusedBeforeTheConfirmation)
{
    const std::wstring copy = temp / (L"Downloads\\" + last_component(backup));
    copy_tree(backup, copy);
    const auto with_copy = snapshot_tree(temp.path());
    ScriptedShell shell({press(restore_choice), choose(copy), press(IDCANCEL)}, false, 0);
    EXPECT_EQ(run_program({}), 2);
    EXPECT_EQ(shell.relaunches(), std::vector<std::wstring>{});
    ASSERT_EQ(shell.shown().size(), 3u);
    EXPECT_EQ(shell.shown()[1].text, backup_picker_title);
    EXPECT_EQ(shell.shown()[2].request.main_instruction, L"Эта папка не подходит:");
    EXPECT_EQ(shell.shown()[2].request.content,
              copy + L"\n\nРезервная копия восстанавливается только из папки KelvaneBackups рядом с Editor той "
                     L"установки Unity, для которой она создана: " +
                  temp / L"Unity\\KelvaneBackups");
    EXPECT_EQ(snapshot_tree(temp.path()), with_copy);
}
