// A translation's whole life through the shipped executable and a second build of it: installed
// again, updated by another build, changed under it by Unity Hub or the user, its project moved,
// restored by a build whose package list differs, and taken out completely with --uninstall.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>

#include "demo_layout.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "install/restore.h"
#include "install/uninstall.h"
#include "frontend/results.h"
#include "support/apps_lines.h"
#include "support/held_files.h"
#include "support/older_manifests.h"
#include "support/test_support.h"

namespace kelvane::tests {
namespace {

// The demo build, the second one (another catalogue and editor script; com.unity.burst out of
// its package list, com.unity.timeline at another version, one package added) and one whose file
// list names one more file (a second catalogue, uk.po, into Data\Localization).
enum class Build { demo, other, one_more_file };

std::wstring program_of(Build build)
{
    const char* const programs[] = {KELVANE_BUILD_DIR "/Kelvane.exe", KELVANE_BUILD_DIR "/tests/install/KelvaneOtherBuild.exe",
                                    KELVANE_BUILD_DIR "/tests/install/KelvaneOneMoreFileBuild.exe"};
    return canonical_absolute_path(utf8_to_wide(programs[static_cast<int>(build)]), tests::test_context());
}

struct ExeRun {
    int exit_code = -1;
    std::wstring report;  // the report file without its exit_code line
};

ExeRun run_build(Build build, const TempFolder& temp, const std::wstring& arguments)
{
    const std::wstring report = temp / L"report.txt";
    DeleteFileW(report.c_str());
    ExeRun run;
    run.exit_code = run_process(program_of(build), L"Kelvane.exe " + arguments + L" --quiet --report \"" + report + L"\"");
    const std::wstring text = utf8_to_wide(read_file(report));
    const std::wstring first_line = L"exit_code=" + std::to_wstring(run.exit_code) + L"\n";
    EXPECT_EQ(text.substr(0, first_line.size()), first_line);
    run.report = without_kept_program_removal(text.substr(std::min(text.size(), first_line.size())));
    if (!run.report.empty() && run.report.back() == L'\n') run.report.pop_back();
    return run;
}

std::wstring quoted_path(const std::wstring& path) { return L"\"" + path + L"\""; }

ExeRun install(Build build, const TempFolder& temp, const DemoLayout& demo, bool with_project = true)
{
    std::wstring arguments = L"--install --path " + quoted_path(demo.unity_root);
    if (with_project) arguments += L" --project " + quoted_path(demo.project_folder) + L" --packages";
    return run_build(build, temp, arguments);
}

ExeRun uninstall(Build build, const TempFolder& temp, const DemoLayout& demo)
{
    return run_build(build, temp, L"--uninstall --path " + quoted_path(demo.unity_root));
}

ExeRun restore(Build build, const TempFolder& temp, const std::wstring& path)
{
    return run_build(build, temp, L"--restore --path " + quoted_path(path));
}

std::wstring catalogue_of(const DemoLayout& demo) { return demo.editor_folder + L"\\Data\\Localization\\ru.po"; }
std::wstring instructions_of(const DemoLayout& demo) { return demo.unity_root + L"\\Инструкция-Кельвейн.txt"; }
// The file that only the list of Build::one_more_file names.
std::wstring second_catalogue_of(const DemoLayout& demo) { return demo.editor_folder + L"\\Data\\Localization\\uk.po"; }

// What the deployment's detection rule answers: ru.po holds the catalogue of one of the builds.
bool detection_says_installed(const DemoLayout& demo)
{
    if (!exists(catalogue_of(demo))) return false;
    const std::string digest = sha256_hex(read_file(catalogue_of(demo)));
    return digest == sha256_hex(catalogue_payload()) ||
           digest == sha256_hex(read_file(utf8_to_wide(KELVANE_BUILD_DIR "/tests/install/other-build-payload/ru.po")));
}

// When a backup was made, as its folder's name says: "yyyy-mm-dd hh:mm:ss".
std::wstring made_text(const std::wstring& backup)
{
    const std::wstring name = last_component(backup);
    return name.substr(0, 4) + L"-" + name.substr(4, 2) + L"-" + name.substr(6, 2) + L" " + name.substr(9, 2) + L":" +
           name.substr(11, 2) + L":" + name.substr(13, 2);
}

// The report line of one backup undone by an uninstall, without what it left.
std::wstring undone_line(const std::wstring& backup, const DemoLayout& demo, bool with_project = true)
{
    std::wstring line = std::wstring(L"\n") + messages::uninstall_undone_backup + made_text(backup) +
                        messages::uninstall_editor + demo.editor_folder;
    if (with_project) line += messages::uninstall_project + demo.project_folder;
    return line;
}

// A manifest rewritten as an older build wrote it: version 4, without what version 5 says of the
// backup itself.
void make_version_four(const std::wstring& backup) { rewrite_manifest_as(backup, 4); }

TEST(Lifecycle, RepeatedInstallChangesNothingAndUninstallTakesEverythingOut)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const TreeState before = user_state(demo);
    ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
    const std::wstring backup = only_backup(demo);
    ASSERT_FALSE(backup.empty());
    const TreeState installed = user_state(demo);

    // the same build again, as a deployment tool reinstalls: no backup, no change
    for (const bool with_project : {true, false}) {
        const ExeRun again = install(Build::demo, temp, demo, with_project);
        EXPECT_EQ(again.exit_code, 0);
        EXPECT_EQ(again.report, std::wstring(messages::already_installed) +
                                    (with_project ? L"\ncom.unity.burst 1.8.29 — перевод уже установлен"
                                                    L"\ncom.unity.settings-manager 2.1.1 — в packages-lock.json: 2.1.0 из реестра пакетов; версия перевода: 2.1.1"
                                                    L"\ncom.unity.timeline 1.8.12 — перевод уже установлен"
                                                  : L""));
        EXPECT_EQ(backup_folders(demo), std::vector<std::wstring>{backup});
        EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
    }

    const ExeRun removed = uninstall(Build::demo, temp, demo);
    EXPECT_EQ(removed.exit_code, 0);
    EXPECT_EQ(removed.report, messages::uninstall_succeeded + undone_line(backup, demo) + messages::apps_entry_removed);
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
    EXPECT_FALSE(detection_says_installed(demo));

    // a deployment tool may run it twice: nothing left, exit code 0
    const ExeRun twice = uninstall(Build::demo, temp, demo);
    EXPECT_EQ(twice.exit_code, 0);
    EXPECT_EQ(twice.report, messages::uninstall_nothing_installed + demo.unity_root);
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

// A reinstall that changed nothing leaves one installation, which the restore of the Unity folder
// takes out whole.
TEST(Lifecycle, RepeatedInstallThenRestoreOfTheUnityFolderReturnsEverything)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const TreeState before = user_state(demo);
    ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
    ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
    const std::wstring backup = only_backup(demo);
    ASSERT_FALSE(backup.empty());
    const ExeRun restored = restore(Build::demo, temp, demo.unity_root);
    EXPECT_EQ(restored.exit_code, 0);
    EXPECT_EQ(restored.report, std::wstring(messages::restore_succeeded) + messages::apps_entry_removed);
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
    EXPECT_FALSE(detection_says_installed(demo));
}

// When a backup's status was written, in the form the program shows a backup's date and time.
std::wstring status_written(const std::wstring& backup)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW((backup + L"\\status.txt").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    wchar_t text[32];
    swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
             local.wMinute, local.wSecond);
    return text;
}

// A backup restored (or restored with changed files kept by the uninstall) is refused a second
// time before anything changes: not a file of the user's, not a package folder, not a line of its
// log. The refusal says when it was restored and which backup it is.
TEST(Lifecycle, ABackupAlreadyRestoredIsRefusedBeforeAnyChange)
{
    for (const bool with_project : {true, false}) {
        SCOPED_TRACE(with_project ? "with a project and packages" : "without a project");
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        ASSERT_EQ(install(Build::demo, temp, demo, with_project).exit_code, 0);
        const std::wstring backup = only_backup(demo);
        ASSERT_FALSE(backup.empty());
        ASSERT_EQ(restore(Build::demo, temp, backup).exit_code, 0);
        for (const char* status : {"restored_hash_verified\n", "restored_changed_files_kept\n"}) {
            write_file(backup + L"\\status.txt", status);
            const TreeState restored = user_state(demo);
            const TreeState backups = snapshot_tree(demo.unity_root + L"\\KelvaneBackups", {});
            const TreeState project_backups = snapshot_tree(demo.project_folder + L"\\KelvaneBackups", {});
            const ExeRun again = restore(Build::demo, temp, backup);
            EXPECT_EQ(again.exit_code, 1);
            std::wstring described = L"Резервная копия от " + made_text(backup) + L": " + backup + L"\nUnity: " +
                                     demo.editor_folder;
            if (with_project)
                described += L"\nПроект: " + demo.project_folder + L"\nКопии пакетов в Packages: com.unity.burst";
            EXPECT_EQ(again.report, L"Эта резервная копия уже восстановлена " + status_written(backup) + L".\n" + described);
            EXPECT_EQ(state_differences(restored, user_state(demo)), std::vector<std::string>{});
            // nothing written, also not to the backup's log.txt
            EXPECT_EQ(snapshot_tree(demo.unity_root + L"\\KelvaneBackups", {}), backups);
            EXPECT_EQ(snapshot_tree(demo.project_folder + L"\\KelvaneBackups", {}), project_backups);
        }
    }
}

// An older build, then a newer one over it: both stack, and the uninstall of either build goes
// back through both to the editor as it was before the first; so does a restore of the Unity
// folder after the repeated install of the same build.
TEST(Lifecycle, UpdateByAnotherBuildStacksAndUninstallGoesBackThroughBoth)
{
    for (const Build remover : {Build::demo, Build::other}) {
        SCOPED_TRACE(remover == Build::demo ? "removed by the demo build" : "removed by the other build");
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const TreeState before = user_state(demo);
        ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
        const std::wstring first = only_backup(demo);
        const ExeRun update = install(Build::other, temp, demo);
        ASSERT_EQ(update.exit_code, 0) << wide_to_utf8(update.report);
        ASSERT_EQ(backup_folders(demo).size(), 2u);
        const std::wstring second = backup_folders(demo)[0] == first ? backup_folders(demo)[1] : backup_folders(demo)[0];
        EXPECT_EQ(read_file(catalogue_of(demo)), read_file(utf8_to_wide(KELVANE_BUILD_DIR "/tests/install/other-build-payload/ru.po")));

        const ExeRun removed = uninstall(remover, temp, demo);
        EXPECT_EQ(removed.exit_code, 0) << wide_to_utf8(removed.report);
        EXPECT_EQ(removed.report, messages::uninstall_succeeded + undone_line(second, demo) + undone_line(first, demo) +
                                      messages::apps_entry_removed);
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(status_of(first), "restored_hash_verified\n");
        EXPECT_EQ(status_of(second), "restored_hash_verified\n");
        EXPECT_FALSE(detection_says_installed(demo));
    }
}

// Each build restores the other's backup from its own folder, and a version 4 backup (an older
// build's) restores with a build whose package list lacks a package it copied and has another
// version of one whose files it translated.
TEST(Lifecycle, AnyBuildRestoresAnyBackup)
{
    struct Case {
        const char* name;
        Build installer;
        Build restorer;
        bool version_four;
    };
    for (const Case& c : {Case{"demo build's backup, other build", Build::demo, Build::other, false},
                          Case{"demo build's version 4 backup, other build", Build::demo, Build::other, true},
                          Case{"other build's backup, demo build", Build::other, Build::demo, false},
                          Case{"other build's version 4 backup, demo build", Build::other, Build::demo, true}}) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const TreeState before = user_state(demo);
        ASSERT_EQ(install(c.installer, temp, demo).exit_code, 0);
        const std::wstring backup = only_backup(demo);
        if (c.version_four) make_version_four(backup);
        if (HasFatalFailure()) return;
        const ExeRun restored = restore(c.restorer, temp, backup);
        EXPECT_EQ(restored.exit_code, 0) << wide_to_utf8(restored.report);
        EXPECT_EQ(restored.report, std::wstring(messages::restore_succeeded) + messages::apps_entry_removed);
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
        // a second restore is refused: it was restored already
        const ExeRun again = restore(c.restorer, temp, backup);
        EXPECT_EQ(again.exit_code, 1);
        EXPECT_EQ(again.report.rfind(messages::already_restored + std::wstring(L" "), 0), 0u) << wide_to_utf8(again.report);
    }
}

// The demo build and the build whose list names one more file undo each other's installations,
// restored or uninstalled, with and without a project: a backup names the target of every file it
// wrote, whatever list the build that reads it carries. Both also undo the backups of versions 4
// and 5, which name the fixed files of older builds by their place.
TEST(Lifecycle, BuildsWhoseFileListsDifferUndoEachOthersInstallations)
{
    struct Case {
        const char* name;
        Build installer;
        int version;  // of the backup's manifest
        Build undoer;
        bool uninstall;  // else restore
        bool with_project;
    };
    const Build more = Build::one_more_file;
    const Case cases[] = {
        {"one more file, restored by its own build", more, 6, more, false, true},
        {"one more file, uninstalled by its own build", more, 6, more, true, false},
        {"one more file, restored by the demo build", more, 6, Build::demo, false, true},
        {"one more file without a project, restored by the demo build", more, 6, Build::demo, false, false},
        {"one more file, uninstalled by the demo build", more, 6, Build::demo, true, true},
        {"demo build's backup, restored by the build with one more file", Build::demo, 6, more, false, true},
        {"demo build's backup, uninstalled by the build with one more file", Build::demo, 6, more, true, false},
        {"version 5 backup, restored by the build with one more file", Build::demo, 5, more, false, true},
        {"version 5 backup, uninstalled by the build with one more file", Build::demo, 5, more, true, true},
        {"version 4 backup, restored by the build with one more file", Build::demo, 4, more, false, false},
        {"version 4 backup, uninstalled by the build with one more file", Build::demo, 4, more, true, true},
        {"version 5 backup, restored by the demo build", Build::demo, 5, Build::demo, false, false},
        {"version 5 backup, uninstalled by the demo build", Build::demo, 5, Build::demo, true, true},
        {"version 4 backup, restored by the demo build", Build::demo, 4, Build::demo, false, true},
    };
    const std::string second_catalogue =
        read_file(utf8_to_wide(KELVANE_BUILD_DIR "/tests/install/one-more-file-payload/uk.po"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const TreeState before = user_state(demo);
        const ExeRun installed = install(c.installer, temp, demo, c.with_project);
        ASSERT_EQ(installed.exit_code, 0) << wide_to_utf8(installed.report);
        if (c.installer == more) {
            EXPECT_EQ(read_file(second_catalogue_of(demo)), second_catalogue);
            EXPECT_EQ(read_file(catalogue_of(demo)), source_file(L"payload\\ru.po"));
        } else {
            EXPECT_FALSE(exists(second_catalogue_of(demo)));
        }
        const std::wstring backup = only_backup(demo);
        if (c.version < 6) rewrite_manifest_as(backup, c.version);

        const ExeRun undone = c.uninstall ? uninstall(c.undoer, temp, demo) : restore(c.undoer, temp, backup);
        EXPECT_EQ(undone.exit_code, 0) << wide_to_utf8(undone.report);
        EXPECT_EQ(undone.report, (c.uninstall ? messages::uninstall_succeeded + undone_line(backup, demo, c.with_project)
                                              : std::wstring(messages::restore_succeeded)) +
                                     messages::apps_entry_removed);
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
        EXPECT_FALSE(detection_says_installed(demo));
    }
}

// What another program or the user changed after the installation is left as it is and named;
// everything else of the installation is taken out, the status says so, and a second uninstall
// finds nothing left.
TEST(Lifecycle, UninstallLeavesWhatChangedSinceAndNamesIt)
{
    struct Case {
        const char* name;
        std::function<void(const DemoLayout&, const TempFolder&)> change;
        // what the report names, and the files of the user's side that differ from before
        std::function<std::wstring(const DemoLayout&)> kept;
        std::function<std::vector<std::string>(const DemoLayout&)> differences;
    };
    const Case cases[] = {
        {"Unity Hub replaced ru.po",
         [](const DemoLayout& demo, const TempFolder&) { write_file(catalogue_of(demo), "Unity Hub's catalogue\n"); },
         [](const DemoLayout& demo) { return std::wstring(messages::kept_file_changed) + catalogue_of(demo); },
         [](const DemoLayout& demo) {
             EXPECT_EQ(read_file(catalogue_of(demo)), "Unity Hub's catalogue\n");
             return std::vector<std::string>{"added: Unity/Editor/Data/Localization/ru.po"};
         }},
        {"Unity Hub updated the editor and replaced ru.po",
         [](const DemoLayout& demo, const TempFolder&) {
             const std::wstring updated =
                 canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/fixtures/fake_unity_6000_4_5f1.exe"), tests::test_context());
             ASSERT_TRUE(CopyFileW(updated.c_str(), (demo.editor_folder + L"\\Editor.exe.new").c_str(), FALSE));
             ASSERT_TRUE(MoveFileExW((demo.editor_folder + L"\\Editor.exe.new").c_str(),
                                     (demo.editor_folder + L"\\Unity.exe").c_str(), MOVEFILE_REPLACE_EXISTING));
             write_file(catalogue_of(demo), "the updated editor's catalogue\n");
         },
         [](const DemoLayout& demo) { return std::wstring(messages::kept_file_changed) + catalogue_of(demo); },
         [](const DemoLayout&) {
             return std::vector<std::string>{"changed: Unity/Editor/Unity.exe", "added: Unity/Editor/Data/Localization/ru.po"};
         }},
        {"the user deleted the instruction file",
         [](const DemoLayout& demo, const TempFolder&) { ASSERT_TRUE(DeleteFileW(instructions_of(demo).c_str())); },
         [](const DemoLayout&) { return std::wstring(); },
         [](const DemoLayout&) { return std::vector<std::string>{}; }},
        {"the user edited a translated package file",
         [](const DemoLayout& demo, const TempFolder&) {
             write_file(demo.project_folder + L"\\Packages\\com.unity.timeline\\Editor\\Actions\\TimelineMenuItems.cs",
                        "// edited\n");
         },
         [](const DemoLayout& demo) {
             return std::wstring(messages::kept_file_changed) + demo.project_folder +
                    L"\\Packages\\com.unity.timeline\\Editor\\Actions\\TimelineMenuItems.cs";
         },
         [](const DemoLayout& demo) {
             EXPECT_EQ(read_file(demo.project_folder + L"\\Packages\\com.unity.timeline\\Editor\\Actions\\TimelineMenuItems.cs"),
                       "// edited\n");
             return std::vector<std::string>{"changed: Project/Packages/com.unity.timeline/Editor/Actions/TimelineMenuItems.cs"};
         }},
        {"the project was moved",
         [](const DemoLayout& demo, const TempFolder& temp) {
             ASSERT_TRUE(MoveFileW(demo.project_folder.c_str(), (temp / L"moved").c_str()));
         },
         [](const DemoLayout& demo) { return std::wstring(messages::kept_project_missing) + demo.project_folder; },
         [](const DemoLayout&) { return std::vector<std::string>{}; }},
        {"the project was deleted", [](const DemoLayout& demo, const TempFolder&) { remove_tree(demo.project_folder); },
         [](const DemoLayout& demo) { return std::wstring(messages::kept_project_missing) + demo.project_folder; },
         [](const DemoLayout&) { return std::vector<std::string>{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const TreeState before = user_state(demo);
        ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
        const std::wstring backup = only_backup(demo);
        c.change(demo, temp);
        if (HasFatalFailure()) return;
        const std::wstring kept = c.kept(demo);

        const ExeRun removed = uninstall(Build::demo, temp, demo);
        EXPECT_EQ(removed.exit_code, 0);
        EXPECT_EQ(removed.report, (kept.empty() ? messages::uninstall_succeeded : messages::uninstall_succeeded_changes_kept) +
                                      undone_line(backup, demo) + (kept.empty() ? L"" : L"\n  " + kept) +
                                      messages::apps_entry_removed);
        std::vector<std::string> differences = state_differences(before, user_state(demo));
        if (std::string(c.name).rfind("the project was", 0) == 0) {
            // the project is gone from its place; the editor's part is out
            differences.erase(std::remove_if(differences.begin(), differences.end(),
                                             [](const std::string& d) { return d.find("Project/") != std::string::npos; }),
                              differences.end());
        }
        EXPECT_EQ(differences, c.differences(demo));
        EXPECT_EQ(status_of(backup), kept.empty() ? "restored_hash_verified\n" : "restored_changed_files_kept\n");
        EXPECT_FALSE(detection_says_installed(demo));
        const ExeRun twice = uninstall(Build::demo, temp, demo);
        EXPECT_EQ(twice.exit_code, 0);
        EXPECT_EQ(twice.report, messages::uninstall_nothing_installed + demo.unity_root);
    }
}

// Installations made within one second, or with the clock set back between them, are undone
// newest first: by the sequence a backup records, and for older backups without one by what each
// installation found and wrote.
TEST(Lifecycle, UninstallUndoesInTheOrderTheInstallationsWereMade)
{
    for (const bool version_four : {false, true}) {
        SCOPED_TRACE(version_four ? "version 4 backups" : "version 5 backups");
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const TreeState before = user_state(demo);
        ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
        const std::wstring first = only_backup(demo);
        ASSERT_EQ(install(Build::other, temp, demo).exit_code, 0);
        const std::wstring second = backup_folders(demo)[0] == first ? backup_folders(demo)[1] : backup_folders(demo)[0];
        // the clock was set back: the newer installation carries the earlier name, in the same second
        const std::wstring root = demo.unity_root + L"\\KelvaneBackups\\";
        const std::wstring older_name = root + L"20260101-120000-{FFFFFFFF-0000-0000-0000-000000000000}";
        const std::wstring newer_name = root + L"20260101-120000-{00000000-0000-0000-0000-000000000000}";
        ASSERT_TRUE(MoveFileW(first.c_str(), older_name.c_str()));
        ASSERT_TRUE(MoveFileW(second.c_str(), newer_name.c_str()));
        // the project's package backups are named by the backup folder's name
        const std::wstring packages_root = demo.project_folder + L"\\KelvaneBackups\\";
        const auto packages_of = [&](const std::wstring& folder) {
            return packages_root + L"Packages-" + utf8_to_wide(sha256_hex(wide_to_utf8(last_component(folder))));
        };
        if (exists(packages_of(first))) ASSERT_TRUE(MoveFileW(packages_of(first).c_str(), packages_of(older_name).c_str()));
        if (exists(packages_of(second))) ASSERT_TRUE(MoveFileW(packages_of(second).c_str(), packages_of(newer_name).c_str()));
        // and so are the project's own records of its part
        const auto record_of = [&](const std::wstring& folder) { return packages_root + last_component(folder); };
        ASSERT_TRUE(MoveFileW(record_of(first).c_str(), record_of(older_name).c_str()));
        ASSERT_TRUE(MoveFileW(record_of(second).c_str(), record_of(newer_name).c_str()));
        if (version_four) {
            make_version_four(older_name);
            make_version_four(newer_name);
        }
        if (HasFatalFailure()) return;

        const ExeRun removed = uninstall(Build::demo, temp, demo);
        EXPECT_EQ(removed.exit_code, 0) << wide_to_utf8(removed.report);
        EXPECT_EQ(removed.report, messages::uninstall_succeeded + undone_line(newer_name, demo) + undone_line(older_name, demo) +
                                      messages::apps_entry_removed);
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    }
}

// A failure that is no change since the installation (a file held beyond the wait) rolls that
// backup's undo back and stops the uninstall, naming what is left; the next uninstall, once the
// file is free, takes everything out, and leaves what the user changed before the second
// installation as the second one found it.
TEST(Lifecycle, UninstallStopsAtAFailureAndNamesWhatIsLeft)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const std::wstring older = install_demo(demo);
    write_file(catalogue_of(demo), "changed by hand\n");
    const std::wstring newer = install_demo(demo);
    const TreeState installed = user_state(demo);

    UninstallResult stopped;
    {
        HeldFile unity(catalogue_of(demo), FILE_SHARE_READ | FILE_SHARE_WRITE);
        stopped = run_uninstall(demo.unity_root, tests::test_context());
    }
    EXPECT_FALSE(stopped.nothing_installed_left());
    EXPECT_EQ(stopped.failure.rfind(messages::replace_failed, 0), 0u) << wide_to_utf8(stopped.failure);
    EXPECT_NE(stopped.failure.find(messages::restore_rolled_back), std::wstring::npos);
    EXPECT_TRUE(stopped.undone.empty());
    EXPECT_EQ(stopped.left, (std::vector<std::wstring>{newer, older}));
    EXPECT_EQ(uninstall_result_text(stopped), messages::uninstall_stopped + stopped.failure +
                                                  messages::uninstall_left_to_undo + newer + L"\n" + older);
    EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(status_of(newer), "installed_hash_verified\n");
    EXPECT_EQ(status_of(older), "installed_hash_verified\n");

    const UninstallResult finished = run_uninstall(demo.unity_root, tests::test_context());
    EXPECT_TRUE(finished.nothing_installed_left()) << wide_to_utf8(finished.failure);
    ASSERT_EQ(finished.undone.size(), 2u);
    EXPECT_EQ(finished.undone[0].backup_folder, newer);
    EXPECT_TRUE(finished.undone[0].kept.empty());
    ASSERT_EQ(finished.undone[1].kept.size(), 1u);
    EXPECT_EQ(finished.undone[1].kept[0].reason, messages::kept_file_changed);
    EXPECT_EQ(finished.undone[1].kept[0].what, catalogue_of(demo));
    EXPECT_EQ(read_file(catalogue_of(demo)), "changed by hand\n");
    EXPECT_EQ(status_of(newer), "restored_hash_verified\n");
    EXPECT_EQ(status_of(older), "restored_changed_files_kept\n");
}


// The state of the demo once its Unity installation lies in `moved` (a path below the demo root):
// every path below Unity/ under its new name.
TreeState moved_unity(const TreeState& state, const std::string& moved)
{
    TreeState result;
    for (const auto& [path, content] : state)
        result.emplace_back(path.rfind("Unity/", 0) == 0 ? moved + path.substr(5) : path, content);
    std::sort(result.begin(), result.end());
    return result;
}

// A Unity installation moved elsewhere after the installation (to another drive, or as Unity Hub's
// "Locate" finds it) keeps its KelvaneBackups: its backups are read, restored and undone where the
// installation is now, and the project named in them is put back as well.
TEST(Lifecycle, MovedUnityFolderIsReadRestoredAndUninstalledWhereItIsNow)
{
    for (const bool by_uninstall : {false, true}) {
        SCOPED_TRACE(by_uninstall ? "uninstall" : "restore");
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const TreeState before = user_state(demo);
        ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
        const std::wstring made_in = only_backup(demo);
        DemoLayout moved = demo;
        moved.unity_root = demo.root + L"\\Перенесено\\Unity 6000.4.4f1";
        moved.editor_folder = moved.unity_root + L"\\Editor";
        make_folder(demo.root + L"\\Перенесено");
        ASSERT_TRUE(MoveFileW(demo.unity_root.c_str(), moved.unity_root.c_str()));
        const std::wstring backup = moved.unity_root + L"\\KelvaneBackups\\" + last_component(made_in);

        const ExeRun status = run_build(Build::demo, temp, L"--status --path " + quoted_path(moved.unity_root));
        EXPECT_EQ(status.exit_code, 0);
        EXPECT_NE(status.report.find(std::wstring(messages::status_files_in_place) + L"\n"), std::wstring::npos)
            << wide_to_utf8(status.report);
        EXPECT_NE(status.report.find(messages::status_project + demo.project_folder), std::wstring::npos);

        const ExeRun undone = by_uninstall ? uninstall(Build::demo, temp, moved) : restore(Build::demo, temp, backup);
        EXPECT_EQ(undone.exit_code, 0) << wide_to_utf8(undone.report);
        if (by_uninstall) {
            EXPECT_EQ(undone.report.rfind(messages::uninstall_succeeded + undone_line(backup, moved), 0), 0u)
                << wide_to_utf8(undone.report);
        }
        EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
        TreeState after = user_state(moved);
        std::erase_if(after, [](const auto& entry) { return entry.first.find("/KelvaneBackups/") != std::string::npos; });
        EXPECT_EQ(state_differences(moved_unity(before, "Перенесено/Unity 6000.4.4f1"), after), std::vector<std::string>{});
    }
}

// The project's files of the demo state: everything below Project/.
TreeState project_files(const TreeState& state)
{
    TreeState files;
    for (const auto& entry : state)
        if (entry.first.rfind("Project/", 0) == 0) files.push_back(entry);
    return files;
}

// The project's own record of the installation of `backup`: the folder of that name in the project's
// KelvaneBackups.
std::wstring project_record_of(const DemoLayout& demo, const std::wstring& backup)
{
    return demo.project_folder + L"\\KelvaneBackups\\" + last_component(backup);
}

// Unity Hub's Uninstall of an older editor (a routine step after an upgrade) takes the Unity folder
// with its backups: the project keeps the record of its part of the installation in its own
// KelvaneBackups, and "--uninstall --path <project>" undoes that part on its own: the editor script,
// the translated files of the embedded package and the project-local package copy. An
// installation leaves no empty preparation folder in the project.
TEST(Lifecycle, ProjectIsUninstalledFromItsOwnRecordOnceTheUnityFolderIsGone)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const TreeState before = user_state(demo);
    ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
    const std::wstring backup = only_backup(demo);
    const std::wstring project_backups = demo.project_folder + L"\\KelvaneBackups";
    const std::wstring record = project_backups + L"\\" + last_component(backup);
    EXPECT_EQ(status_of(record), "installed_hash_verified\n");
    for (const auto& [path, content] : snapshot_tree(project_backups))
        EXPECT_EQ(path.find("prepared"), std::string::npos) << path;

    remove_tree(demo.unity_root);
    const ExeRun gone = uninstall(Build::demo, temp, demo);
    EXPECT_EQ(gone.exit_code, 0) << wide_to_utf8(gone.report);
    EXPECT_EQ(gone.report, messages::apps_entry_of_missing_unity_removed + demo.unity_root +
                               messages::project_left_translated + demo.project_folder +
                               messages::project_uninstall_command + L"Kelvane.exe --uninstall --path \"" +
                               demo.project_folder + L"\"");

    const ExeRun undone = run_build(Build::demo, temp, L"--uninstall --path " + quoted_path(demo.project_folder));
    EXPECT_EQ(undone.exit_code, 0) << wide_to_utf8(undone.report);
    EXPECT_EQ(undone.report, messages::uninstall_succeeded + undone_line(record, demo)) << wide_to_utf8(undone.report);
    EXPECT_EQ(status_of(record), "restored_hash_verified\n");
    EXPECT_EQ(state_differences(project_files(before), project_files(user_state(demo))), std::vector<std::string>{});

    // nothing of it is left to undo
    const ExeRun again = run_build(Build::demo, temp, L"--uninstall --path " + quoted_path(demo.project_folder));
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.report, messages::uninstall_nothing_installed + demo.project_folder);
}

// "--status --path <project>" lists the records of the project's part of installations kept in its
// own KelvaneBackups, in the words of the Unity folder's status; "--restore --path <record>" undoes
// that part on its own, whether the Unity folder is there (whose backup stays installed) or gone,
// leaves the entry in Settings → Apps alone, and once restored is refused before any change and
// any write to the record's log.
TEST(Lifecycle, ProjectRecordIsListedAndRestoredOnItsOwn)
{
    for (const bool unity_gone : {false, true}) {
        SCOPED_TRACE(unity_gone ? "Unity folder gone" : "Unity folder there");
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const TreeState before = user_state(demo);
        ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
        const std::wstring backup = only_backup(demo);
        const std::wstring record = project_record_of(demo, backup);
        if (unity_gone) remove_tree(demo.unity_root);
        const auto status = [&] { return run_build(Build::demo, temp, L"--status --path " + quoted_path(demo.project_folder)); };
        const auto status_text = [&](const wchar_t* state, const wchar_t* files) {
            return std::wstring(messages::status_project_records) + demo.project_folder + L"\n" + messages::status_backups +
                   L"\n" + messages::status_backup + record + L"\n" + messages::status_made + made_text(record) + L"\n" +
                   state + L"\n" + messages::status_project + demo.project_folder + L"\n" +
                   messages::status_package_copies + L"com.unity.burst\n" + files + L"\n" + messages::status_build +
                   program_version;
        };
        const ExeRun installed = status();
        EXPECT_EQ(installed.exit_code, 0);
        EXPECT_EQ(installed.report, status_text(messages::status_state_installed, messages::status_files_in_place));

        const ExeRun restored = restore(Build::demo, temp, record);
        EXPECT_EQ(restored.exit_code, 0) << wide_to_utf8(restored.report);
        EXPECT_EQ(restored.report, messages::restore_succeeded);
        EXPECT_EQ(status_of(record), "restored_hash_verified\n");
        EXPECT_EQ(state_differences(project_files(before), project_files(user_state(demo))), std::vector<std::string>{});
        if (!unity_gone) {
            EXPECT_EQ(status_of(backup), "installed_hash_verified\n");
        }
        const ExeRun listed = status();
        EXPECT_EQ(listed.exit_code, 0);
        EXPECT_EQ(listed.report, status_text(messages::status_state_restored, messages::status_files_put_back));

        const std::string log = read_file(record + L"\\log.txt");
        const TreeState undone = user_state(demo);
        const ExeRun again = restore(Build::demo, temp, record);
        EXPECT_EQ(again.exit_code, 1);
        EXPECT_EQ(again.report.rfind(std::wstring(messages::already_restored) + L" ", 0), 0u) << wide_to_utf8(again.report);
        EXPECT_EQ(read_file(record + L"\\log.txt"), log);
        EXPECT_EQ(state_differences(undone, user_state(demo)), std::vector<std::string>{});
    }
}

// A restore of a project's record is refused like any restore, before anything changes: a record
// that others may change (in an elevated run), a damaged one, and one whose files no longer hold what
// the installation wrote (the uninstall keeps those; a restore refuses them).
TEST(Lifecycle, ProjectRecordRestoreIsRefusedLikeAnyRestore)
{
    struct Case {
        const char* name;
        std::function<void(const DemoLayout&, const std::wstring& record)> damage;
        std::function<std::wstring(const DemoLayout&, const std::wstring& record)> message;
    };
    const Case cases[] = {
        {"others may change it", [](const DemoLayout&, const std::wstring& record) { make_world_writable(record); },
         [](const DemoLayout&, const std::wstring& record) { return messages::backup_untrusted + record; }},
        {"damaged manifest",
         [](const DemoLayout&, const std::wstring& record) { write_file(record + L"\\manifest.txt", "KELVANE-BACKUP-6\n"); },
         [](const DemoLayout&, const std::wstring&) { return std::wstring(messages::manifest_damaged); }},
        {"file changed since",
         [](const DemoLayout& demo, const std::wstring&) {
             write_file(demo.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs", "changed by hand\n");
         },
         [](const DemoLayout& demo, const std::wstring&) {
             return messages::changed_since_install + demo.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
        const std::wstring record = project_record_of(demo, only_backup(demo));
        c.damage(demo, record);
        const TreeState damaged = user_state(demo);
        const ExeRun refused = restore(Build::demo, temp, record);
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.report.rfind(c.message(demo, record), 0), 0u) << wide_to_utf8(refused.report);
        EXPECT_EQ(state_differences(damaged, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(status_of(record), "installed_hash_verified\n");
    }
}

// While the Unity installation is there, the uninstall of either undoes the project once: the
// other finds it done.
TEST(Lifecycle, ProjectRecordAndUnityBackupUndoTheProjectOnce)
{
    for (const bool project_first : {true, false}) {
        SCOPED_TRACE(project_first ? "project first" : "Unity first");
        TempFolder temp;
        const DemoLayout demo = lay_out_demo(temp / L"demo");
        const TreeState before = user_state(demo);
        ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
        const std::wstring backup = only_backup(demo);
        const std::wstring record = project_record_of(demo, backup);
        const auto project = [&] { return run_build(Build::demo, temp, L"--uninstall --path " + quoted_path(demo.project_folder)); };
        const ExeRun first = project_first ? project() : uninstall(Build::demo, temp, demo);
        EXPECT_EQ(first.exit_code, 0) << wide_to_utf8(first.report);
        EXPECT_EQ(status_of(record), "restored_hash_verified\n");
        const ExeRun second = project_first ? uninstall(Build::demo, temp, demo) : project();
        EXPECT_EQ(second.exit_code, 0) << wide_to_utf8(second.report);
        EXPECT_EQ(status_of(backup), "restored_hash_verified\n");
        EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    }
}

// The project's record is trusted by the rules of the backups beside Editor: one that others may
// change is not undone by an elevated uninstall of the project, which names it and changes nothing.
TEST(Lifecycle, ProjectRecordThatOthersMayChangeIsNotUndone)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
    const std::wstring record = project_record_of(demo, only_backup(demo));
    make_world_writable(record);
    const TreeState installed = user_state(demo);
    const ExeRun refused = run_build(Build::demo, temp, L"--uninstall --path " + quoted_path(demo.project_folder));
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.report.rfind(messages::uninstall_stopped + std::wstring(messages::backup_untrusted) + record, 0), 0u)
        << wide_to_utf8(refused.report);
    EXPECT_EQ(state_differences(installed, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(status_of(record), "installed_hash_verified\n");
}

// The record of an installation lost: the KelvaneBackups beside Editor deleted (to free space), or
// the status.txt of its backup damaged (another word, the line twice, the line missing). The
// project keeps its own record of its part.
struct LostRecord {
    const char* name;
    const char* status;  // what status.txt holds; nullptr: the backups are deleted
    // the backup's state as --status shows it
    std::function<std::wstring(const std::wstring& backup)> state;
};
const LostRecord lost_records[] = {
    {"KelvaneBackups deleted", nullptr, nullptr},
    {"another status word", "installed_hash_verifed\n",
     [](const std::wstring&) { return std::wstring(messages::status_state) + L"installed_hash_verifed"; }},
    {"the line twice", "installed_hash_verified\ninstalled_hash_verified\n",
     [](const std::wstring& backup) { return messages::status_state_not_one_line + backup + L"\\status.txt"; }},
    {"the line missing", "",
     [](const std::wstring& backup) { return messages::status_state_not_one_line + backup + L"\\status.txt"; }},
};

void lose_record(const LostRecord& lost, const std::wstring& backup)
{
    if (lost.status == nullptr)
        remove_tree(parent_path(backup));
    else
        write_file(backup + L"\\status.txt", lost.status);
}

// The demo installed with its project and packages, and then the record of that installation lost.
struct LostRecordDemo {
    TempFolder temp;
    DemoLayout demo = lay_out_demo(temp / L"demo");
    TreeState before = user_state(demo);  // the user's files before the installation
    std::wstring backup;                   // its backup beside Editor
    std::wstring record;                   // the project's own record of its part
    TreeState lost_state;                  // the user's files once the record was lost
};

void install_then_lose(LostRecordDemo& lost_demo, const LostRecord& lost)
{
    ASSERT_EQ(install(Build::demo, lost_demo.temp, lost_demo.demo).exit_code, 0);
    lost_demo.backup = only_backup(lost_demo.demo);
    ASSERT_FALSE(lost_demo.backup.empty());
    lost_demo.record = lost_demo.demo.project_folder + L"\\KelvaneBackups\\" + last_component(lost_demo.backup);
    lose_record(lost, lost_demo.backup);
    lost_demo.lost_state = user_state(lost_demo.demo);
}

// The demo installed, then both of its records deleted: the KelvaneBackups beside Editor and the
// project's.
void install_then_delete_both_records(const TempFolder& temp, const DemoLayout& demo)
{
    ASSERT_EQ(install(Build::demo, temp, demo).exit_code, 0);
    remove_tree(demo.unity_root + L"\\KelvaneBackups");
    remove_tree(demo.project_folder + L"\\KelvaneBackups");
}

// Runs `check` for each way of losing the record, each on a demo of its own.
void for_each_lost_record(const std::function<void(const LostRecord&, const LostRecordDemo&)>& check)
{
    for (const LostRecord& lost : lost_records) {
        SCOPED_TRACE(lost.name);
        LostRecordDemo lost_demo;
        install_then_lose(lost_demo, lost);
        if (::testing::Test::HasFatalFailure()) return;
        check(lost, lost_demo);
    }
}

// The uninstall's line naming a damaged backup, when the record was lost by damage.
std::wstring damaged_line(const LostRecord& lost, const std::wstring& backup)
{
    return lost.status == nullptr ? std::wstring() : messages::uninstall_damaged_status + backup;
}

// What --status says of the translation's files in place without their record.
std::wstring without_record_lines(const DemoLayout& demo)
{
    return std::wstring(messages::status_without_record) + L"  " + catalogue_of(demo) + L"\n  " + instructions_of(demo) +
           L"\n" + messages::status_without_record_advice + L"\n";
}

// With the record lost, --status and --uninstall say alike that the translation's files are in
// place without it: the uninstall removes the editor's files that hold byte for byte what the build
// wrote, undoes the project from the project's own record, never undoes from the damaged backup
// (it names it), and a second run finds nothing left.
TEST(Lifecycle, StatusAndUninstallAgreeOnTheFilesOfALostRecord)
{
    for_each_lost_record([](const LostRecord& lost, const LostRecordDemo& lost_demo) {
        const TempFolder& temp = lost_demo.temp;
        const DemoLayout& demo = lost_demo.demo;
        const std::wstring& backup = lost_demo.backup;
        const std::wstring& record = lost_demo.record;

        const ExeRun status = run_build(Build::demo, temp, L"--status --path " + quoted_path(demo.unity_root));
        EXPECT_EQ(status.exit_code, 0);
        const std::wstring heading = messages::status_installation + demo.editor_folder + L"\n" +
                                     messages::status_catalogue_this_build + L"\n" + without_record_lines(demo);
        if (lost.status == nullptr) {
            EXPECT_EQ(status.report, heading + messages::status_no_backups);
        } else {
            EXPECT_EQ(status.report.rfind(heading + messages::status_backups + L"\n" + messages::status_backup + backup +
                                              L"\n" + messages::status_made + made_text(backup) + L"\n" +
                                              lost.state(backup) + L"\n",
                                          0),
                      0u)
                << wide_to_utf8(status.report);
        }
        EXPECT_EQ(state_differences(lost_demo.lost_state, user_state(demo)), std::vector<std::string>{});

        const ExeRun removed = uninstall(Build::demo, temp, demo);
        EXPECT_EQ(removed.exit_code, 0) << wide_to_utf8(removed.report);
        EXPECT_EQ(removed.report, messages::uninstall_without_record + undone_line(record, demo) +
                                      messages::uninstall_removed_unrecorded + catalogue_of(demo) +
                                      messages::uninstall_removed_unrecorded + instructions_of(demo) +
                                      damaged_line(lost, backup) + messages::apps_entry_removed);
        EXPECT_EQ(state_differences(lost_demo.before, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(status_of(record), "restored_hash_verified\n");
        if (lost.status != nullptr) {
            EXPECT_EQ(status_of(backup), lost.status);
        }
        EXPECT_FALSE(detection_says_installed(demo));

        const ExeRun twice = uninstall(Build::demo, temp, demo);
        EXPECT_EQ(twice.exit_code, 0);
        EXPECT_EQ(twice.report, messages::uninstall_nothing_installed + demo.unity_root + damaged_line(lost, backup));
        const ExeRun status_after = run_build(Build::demo, temp, L"--status --path " + quoted_path(demo.unity_root));
        EXPECT_EQ(status_after.report.find(messages::status_without_record), std::wstring::npos)
            << wide_to_utf8(status_after.report);
        EXPECT_NE(status_after.report.find(messages::status_catalogue_missing), std::wstring::npos);
    });
}

// With the record lost, the next install writes nothing and records the files it finds in place
// as files it added: --status then shows that installation, and an uninstall undoes it, and the
// project's part from the project's own record, back to the editor and the project as they were.
TEST(Lifecycle, InstallRecordsTheFilesOfALostRecordForALaterUninstall)
{
    for_each_lost_record([](const LostRecord& lost, const LostRecordDemo& lost_demo) {
        const TempFolder& temp = lost_demo.temp;
        const DemoLayout& demo = lost_demo.demo;
        const std::wstring& backup = lost_demo.backup;
        const std::wstring& record = lost_demo.record;

        const ExeRun again = install(Build::demo, temp, demo, false);
        EXPECT_EQ(again.exit_code, 0) << wide_to_utf8(again.report);
        std::vector<std::wstring> backups = backup_folders(demo);
        std::erase(backups, backup);
        ASSERT_EQ(backups.size(), 1u);
        const std::wstring recorded = backups[0];
        EXPECT_EQ(again.report.rfind(install_result_text(recorded, L"") + L"\n" + messages::install_recorded_found_file +
                                         catalogue_of(demo) + messages::install_recorded_found_file + instructions_of(demo),
                                     0),
                  0u)
            << wide_to_utf8(again.report);
        EXPECT_EQ(state_differences(lost_demo.lost_state, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(status_of(recorded), "installed_hash_verified\n");

        const ExeRun status = run_build(Build::demo, temp, L"--status --path " + quoted_path(demo.unity_root));
        EXPECT_EQ(status.exit_code, 0);
        EXPECT_EQ(status.report.find(messages::status_without_record), std::wstring::npos) << wide_to_utf8(status.report);
        EXPECT_NE(status.report.find(messages::status_backup + recorded + L"\n" + messages::status_made +
                                     made_text(recorded) + L"\n" + messages::status_state_installed + L"\n" +
                                     messages::status_no_project + L"\n" + messages::status_no_package_copies + L"\n" +
                                     messages::status_files_in_place + L"\n"),
                  std::wstring::npos)
            << wide_to_utf8(status.report);

        const ExeRun removed = uninstall(Build::demo, temp, demo);
        EXPECT_EQ(removed.exit_code, 0) << wide_to_utf8(removed.report);
        EXPECT_EQ(removed.report, messages::uninstall_succeeded + undone_line(recorded, demo, false) +
                                      undone_line(record, demo) + damaged_line(lost, backup) + messages::apps_entry_removed);
        EXPECT_EQ(state_differences(lost_demo.before, user_state(demo)), std::vector<std::string>{});
        EXPECT_EQ(status_of(recorded), "restored_hash_verified\n");
        EXPECT_FALSE(detection_says_installed(demo));
    });
}

// With the project's record lost as well, and the catalogue replaced by Unity Hub, the uninstall
// removes what holds byte for byte what the build wrote, leaves the catalogue and names it, names
// the project it cannot undo, and ends with 1.
TEST(Lifecycle, UninstallNamesWhatALostRecordLeaves)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    install_then_delete_both_records(temp, demo);
    if (HasFatalFailure()) return;
    write_file(catalogue_of(demo), "Unity Hub's catalogue\n");
    const std::wstring menu_fix = demo.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs";
    const std::string menu_fix_bytes = read_file(menu_fix);

    const ExeRun status = run_build(Build::demo, temp, L"--status --path " + quoted_path(demo.unity_root));
    EXPECT_EQ(status.exit_code, 0);
    EXPECT_EQ(status.report, messages::status_installation + demo.editor_folder + L"\n" +
                                 messages::status_catalogue_other + L"\n" + messages::status_without_record + L"  " +
                                 instructions_of(demo) + L"\n" + messages::status_without_record_advice + L"\n" +
                                 messages::status_no_backups);

    const ExeRun removed = uninstall(Build::demo, temp, demo);
    EXPECT_EQ(removed.exit_code, 1);
    EXPECT_EQ(removed.report, messages::uninstall_without_record + (messages::uninstall_removed_unrecorded +
                                                                    instructions_of(demo)) +
                                  messages::uninstall_kept_differing + catalogue_of(demo) +
                                  messages::uninstall_project_without_record + demo.project_folder +
                                  messages::apps_entry_removed);
    EXPECT_FALSE(exists(instructions_of(demo)));
    EXPECT_EQ(read_file(catalogue_of(demo)), "Unity Hub's catalogue\n");
    EXPECT_EQ(read_file(menu_fix), menu_fix_bytes);
}

// With the record lost, a file of the build's translation that has a second name is never removed:
// its other name would keep what it holds. The uninstall refuses it before its first change, names
// it, and changes nothing.
TEST(Lifecycle, UninstallOfALostRecordRefusesAFileWithASecondName)
{
    TempFolder temp;
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    install_then_delete_both_records(temp, demo);
    if (HasFatalFailure()) return;
    const std::wstring second_name = temp / L"second name.txt";
    ASSERT_TRUE(CreateHardLinkW(second_name.c_str(), instructions_of(demo).c_str(), nullptr));
    const TreeState before = user_state(demo);
    const std::string instructions = read_file(instructions_of(demo));

    const ExeRun removed = uninstall(Build::demo, temp, demo);
    EXPECT_EQ(removed.exit_code, 1);
    EXPECT_EQ(removed.report, messages::hard_linked_file + instructions_of(demo));
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
    EXPECT_EQ(read_file(instructions_of(demo)), instructions);
    EXPECT_EQ(read_file(second_name), instructions);
}

// With the record lost, an uninstall whose removal of the second file without a record fails puts
// the first one back byte for byte, from what the build writes there, and says so.
TEST(Lifecycle, FailedRemovalOfTheFilesOfALostRecordPutsThemBack)
{
    LostRecordDemo lost_demo;
    install_then_lose(lost_demo, lost_records[0]);
    if (HasFatalFailure()) return;
    const DemoLayout& demo = lost_demo.demo;
    const std::string catalogue = read_file(catalogue_of(demo));
    const std::string instructions = read_file(instructions_of(demo));
    UninstallResult stopped;
    {
        FaultInjection faults;
        faults.fail({ChangeCall::delete_file, L"\\" + last_component(instructions_of(demo))});
        stopped = run_uninstall(demo.unity_root, test_context());
    }
    EXPECT_EQ(stopped.failure.rfind(messages::added_file_delete_failed + instructions_of(demo), 0), 0u)
        << wide_to_utf8(stopped.failure);
    EXPECT_NE(stopped.failure.find(messages::restore_rolled_back), std::wstring::npos) << wide_to_utf8(stopped.failure);
    EXPECT_EQ(stopped.left, (std::vector<std::wstring>{catalogue_of(demo), instructions_of(demo)}));
    EXPECT_EQ(read_file(catalogue_of(demo)), catalogue);
    EXPECT_EQ(read_file(instructions_of(demo)), instructions);
}

}  // namespace
}  // namespace kelvane::tests
