// Installing the demo and restoring it: the files a user finds afterwards, byte for byte.
#include <gtest/gtest.h>

#include <windows.h>

#include "backup/manifest.h"
#include "install/restore.h"
#include "demo_layout.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/install.h"
#include "record/backup_layout.h"
#include "support/apps_lines.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

const std::wstring instruction_name = L"Инструкция-Кельвейн.txt";

std::wstring install(const DemoLayout& demo, bool with_project, bool packages, std::wstring& notes)
{
    const InstallResult installed = run_install(demo_install(demo, with_project, packages), tests::test_context());
    notes = installed.notes;
    return installed.backup_folder;
}

TreeState tree(const std::wstring& folder) { return snapshot_tree(folder); }

TEST(InstallDemo, WithPackagesPutsEveryFileInPlaceAndRestoreReturnsAll)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const TreeState before = user_state(demo);
    const TreeState burst_cache = tree(demo.project_folder + L"\\Library\\PackageCache\\com.unity.burst@71d418bb8445");

    std::wstring notes;
    const std::wstring backup = install(demo, true, true, notes);

    EXPECT_EQ(notes, demo_notes);
    EXPECT_EQ(parent_path(backup), demo.unity_root + L"\\KelvaneBackups");
    EXPECT_EQ(read_file(demo.editor_folder + L"\\Data\\Localization\\ru.po"), source_file(L"payload\\ru.po"));
    EXPECT_EQ(read_file(demo.unity_root + L"\\" + instruction_name), source_file(L"payload\\instructions.txt"));
    EXPECT_EQ(read_file(demo.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs"),
              source_file(L"payload\\KelvaneMenuFix.cs"));
    // the registry package became a translated project-local copy; its cache is untouched
    EXPECT_EQ(tree(demo.project_folder + L"\\Packages\\com.unity.burst"), translated_package("com.unity.burst"));
    EXPECT_EQ(tree(demo.project_folder + L"\\Library\\PackageCache\\com.unity.burst@71d418bb8445"), burst_cache);
    EXPECT_EQ(burst_cache, original_package("com.unity.burst"));
    // the embedded package was translated in place; the other version was left alone
    EXPECT_EQ(tree(demo.project_folder + L"\\Packages\\com.unity.timeline"), translated_package("com.unity.timeline"));
    EXPECT_FALSE(exists(demo.project_folder + L"\\Packages\\com.unity.settings-manager"));

    EXPECT_EQ(read_file(backup + L"\\status.txt"), "installed_hash_verified\n");
    // the package taken from the cache is saved nowhere: the restore leaves the cache as it is
    EXPECT_FALSE(exists(BackupLayout{backup, {}}.saved_package(L"com.unity.burst")));
    const BackupManifest manifest = read_manifest(folders, backup);
    ASSERT_EQ(manifest.entries.size(), 6u);
    EXPECT_EQ(manifest.entries[3].package_path, "com.unity.timeline/Editor/Actions/TimelineMenuItems.cs");
    ASSERT_EQ(manifest.package_copies.size(), 1u);
    EXPECT_EQ(manifest.package_copies[0].package_name, "com.unity.burst");
    EXPECT_EQ(manifest.package_copies[0].source.base, TargetBase::project_folder);
    EXPECT_EQ(manifest.package_copies[0].source.relative, L"Library\\PackageCache\\com.unity.burst@71d418bb8445");

    run_restore(backup, tests::test_context());
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(read_file(backup + L"\\status.txt"), "restored_hash_verified\n");
}

// Saved copies exist exactly for the targets that existed; the manifest has the payload entries
// in payload order and nothing else without package translation.
TEST(InstallDemo, PayloadEntriesWithAndWithoutProject)
{
    Folders folders(tests::test_context());
    struct Case {
        bool with_project;
        std::vector<std::wstring> targets;
    };
    for (const Case& c : {Case{false, {L"Unity\\Editor\\Data\\Localization\\ru.po", L"Unity\\" + instruction_name}},
                          Case{true,
                               {L"Unity\\Editor\\Data\\Localization\\ru.po", L"Unity\\" + instruction_name,
                                L"Project\\Assets\\Editor\\KelvaneMenuFix.cs"}}}) {
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp.path());
        write_file(demo.unity_root + L"\\" + instruction_name, "an older instruction\r\n");
        const TreeState before = user_state(demo);
        std::wstring notes;
        const std::wstring backup = install(demo, c.with_project, false, notes);
        EXPECT_EQ(notes, L"");
        const BackupManifest manifest = read_manifest(folders, backup);
        ASSERT_EQ(manifest.entries.size(), c.targets.size());
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            EXPECT_EQ(manifest.entries[i].target_path, demo.root + L"\\" + c.targets[i]);
            EXPECT_EQ(exists(BackupLayout{backup, {}}.saved_copy(i)), i == 1) << i;
        }
        EXPECT_EQ(read_file(BackupLayout{backup, {}}.saved_copy(1)), "an older instruction\r\n");
        EXPECT_EQ(exists(demo.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs"), c.with_project);
        EXPECT_TRUE(manifest.package_copies.empty());
        // the project keeps its own part of the record, and no folder for package copies
        EXPECT_EQ(exists(demo.project_folder + L"\\KelvaneBackups\\" + last_component(backup) + L"\\manifest.txt"),
                  c.with_project);
        for (const std::string& entry : list_tree(demo.project_folder + L"\\KelvaneBackups"))
            EXPECT_EQ(entry.find("Packages-"), std::string::npos) << entry;
        run_restore(backup, tests::test_context());
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    }
}

// A second installation over a translated project: the embedded package is already translated,
// the project-local copy is now embedded and translated too.
// The same installation again finds every target translated: it makes no backup and changes nothing.
TEST(InstallDemo, SecondInstallationFindsTheTranslationInstalledAndChangesNothing)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    std::wstring notes;
    const std::wstring first = install(demo, true, true, notes);
    const TreeState installed = user_state(demo);
    const InstallResult second = run_install(demo_install(demo), tests::test_context());
    EXPECT_TRUE(second.already_installed);
    EXPECT_EQ(second.backup_folder, L"");
    EXPECT_EQ(second.notes, L"\ncom.unity.burst 1.8.29 — перевод уже установлен"
                            L"\ncom.unity.settings-manager 2.1.1 — в packages-lock.json: 2.1.0 из реестра пакетов; версия перевода: 2.1.1"
                            L"\ncom.unity.timeline 1.8.12 — перевод уже установлен");
    EXPECT_EQ(backup_folders(demo), std::vector<std::wstring>{first});
    EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
}

// Another editor version is installed into only with the user's consent, which the manifest records.
TEST(InstallDemo, OtherEditorVersionNeedsConsent)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring other = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/fixtures/fake_unity_6000_4_5f1.exe"), tests::test_context());
    ASSERT_TRUE(CopyFileW(other.c_str(), long_path(demo.editor_folder + L"\\Unity.exe").c_str(), FALSE));
    InstallRequest request = demo_install(demo, false, false);
    try {
        run_install(request, tests::test_context());
        ADD_FAILURE() << "installed into another version without consent";
    } catch (const OperationError& failure) {
        EXPECT_EQ(error_text(failure), std::wstring(messages::unsupported_editor_version) + L"6000.4.5f1");
    }
    EXPECT_FALSE(exists(demo.unity_root + L"\\KelvaneBackups"));
    request.allow_other_version = true;
    const BackupManifest manifest = read_manifest(folders, run_install(request, tests::test_context()).backup_folder);
    EXPECT_TRUE(manifest.allow_other_version);
    EXPECT_EQ(manifest.editor_version, L"6000.4.5f1");
}

// The project's KelvaneBackups folder, made for the package copies, keeps them out of the
// project's version control with a .gitignore holding "*". It stays after the restore; a restore
// that makes the folder again writes it again; a folder the program did not make gets none.
TEST(InstallDemo, ProjectBackupFolderKeepsThePackageCopiesOutOfGit)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp.path());
    const std::wstring project_backups = demo.project_folder + L"\\KelvaneBackups";
    std::wstring notes;
    run_restore(install(demo, true, true, notes), tests::test_context());
    EXPECT_EQ(read_file(project_backups + L"\\.gitignore"), "*\n");

    const std::wstring second = install(demo, true, true, notes);
    remove_tree(project_backups);
    run_restore(second, tests::test_context());
    EXPECT_EQ(read_file(project_backups + L"\\.gitignore"), "*\n");
    EXPECT_EQ(read_manifest(folders, second).entries.size(), 6u);

    DeleteFileW(long_path(project_backups + L"\\.gitignore").c_str());
    run_restore(install(demo, true, true, notes), tests::test_context());
    EXPECT_FALSE(exists(project_backups + L"\\.gitignore"));
}

// The program itself, as a user or a script runs it.
int run_kelvane(const std::wstring& arguments)
{
    const std::wstring exe = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
    return run_process(exe, L"Kelvane.exe " + arguments);
}

// The lines of the packages an installation leaves alone are the inspection's lines, for the same
// packages: here one the lock file names at another version and one with a cache folder the lock
// file does not list.
TEST(InstallDemo, ReportNamesThePackagesTheInspectionNamesInItsWords)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    write_file(demo.project_folder + L"\\Packages\\packages-lock.json",
               R"({"dependencies": {"com.unity.burst": {"version": "1.8.21", "source": "registry"},
                                   "com.unity.timeline": {"version": "file:com.unity.timeline", "source": "embedded"}}})");
    copy_tree(source_path(L"demo\\packages\\original\\com.unity.settings-manager"),
              demo.project_folder + L"\\Library\\PackageCache\\com.unity.settings-manager@00a892d23dce");
    const std::wstring burst = L"com.unity.burst 1.8.29 — в packages-lock.json: 1.8.21 из реестра пакетов; версия перевода: 1.8.29";
    const std::wstring settings = L"com.unity.settings-manager 2.1.1 — папка в Library/PackageCache есть, но в "
                                  L"packages-lock.json пакета нет: проект его не использует";

    const std::wstring inspection = temp / L"inspection.txt";
    ASSERT_EQ(run_kelvane(L"--inspect-packages --quiet --path \"" + demo.project_folder + L"\" --report \"" + inspection +
                          L"\""),
              0);
    EXPECT_EQ(utf8_to_wide(read_file(inspection)),
              L"exit_code=0\n" + burst + L"\n" + settings +
                  L"\ncom.unity.timeline 1.8.12 — Packages, совпадает 0, ожидает обновления 3, отличаются 0\n\n");

    const std::wstring report = temp / L"install.txt";
    ASSERT_EQ(run_kelvane(L"--install --quiet --path \"" + demo.unity_root + L"\" --project \"" + demo.project_folder +
                          L"\" --packages --report \"" + report + L"\""),
              0);
    const std::wstring installed = utf8_to_wide(read_file(report));
    EXPECT_NE(installed.find(L"\n" + burst + L"\n" + settings + L"\ncom.unity.timeline 1.8.12 — обновлено файлов: 3\n"),
              std::wstring::npos)
        << wide_to_utf8(installed);
}

TEST(InstallDemo, CommandLineInstallReportsAndRestoreReturnsEveryByte)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const TreeState before = user_state(demo);
    const std::wstring report = temp / L"install.txt";
    ASSERT_EQ(run_kelvane(L"--install --quiet --path \"" + demo.unity_root + L"\" --project \"" + demo.project_folder +
                          L"\" --packages --report \"" + report + L"\""),
              0);
    const std::vector<std::wstring> backups = backup_folders(demo);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(utf8_to_wide(read_file(report)),
              L"exit_code=0\nПеревод установлен. Контрольные суммы проверены.\n\nРезервная копия:\n" + backups[0] +
                  L"\n\nСохраните работу и перезапустите Unity.\nEdit → Preferences → Languages → Editor language → "
                  L"Russian.\nФайлы установлены; загрузка перевода самим редактором этой операцией не проверяется.\n" +
                  demo_notes + apps_entry_written_line() + L"\n");
    EXPECT_EQ(tree(demo.project_folder + L"\\Packages\\com.unity.burst"), translated_package("com.unity.burst"));

    const std::wstring restore_report = temp / L"restore.txt";
    ASSERT_EQ(run_kelvane(L"--restore --quiet --path \"" + backups[0] + L"\" --report \"" + restore_report + L"\""), 0);
    EXPECT_EQ(without_kept_program_removal(utf8_to_wide(read_file(restore_report))),
              L"exit_code=0\nИсходные файлы восстановлены и проверены. Сохраните работу и перезапустите Unity." +
                  std::wstring(messages::apps_entry_removed) + L"\n");
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvane::tests
