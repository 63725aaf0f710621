// The real Kelvane.exe at 96, 120 and 144 dots per inch (100, 125 and 150 %), each in a prefix of
// its own (its folder's name ends in the density, "wineprefix-dpi120"): its windows are laid out for that density (their fonts,
// their buttons), not drawn at 96 and enlarged; no text or button label of any window is cut, as
// measured in the control's own font; and each window, its details open, stays inside the work
// area of a 1366×768 screen. The screenshots (each of the window it shows) land in
// <build>/tests/dialogue/screenshots/dpi<N>.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "dialogue_texts.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "frontend/progress_window.h"
#include "install/demo_layout.h"
#include "support/held_files.h"
#include "support/test_support.h"
#include "unity/unity_layout.h"
#include "window_driver.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

// The density of the test's prefix, from the end of its folder's name.
UINT test_dpi()
{
    const char* prefix = std::getenv("WINEPREFIX");
    const std::string folder = prefix != nullptr ? prefix : "";
    const std::size_t at = folder.rfind("-dpi");
    return at == std::string::npos ? 0 : static_cast<UINT>(std::atoi(folder.c_str() + at + 4));
}

SIZE size_of(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

std::wstring kelvane_exe() { return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context()); }

std::wstring instruction_text() { return utf8_to_wide(source_file(L"payload\\instructions.txt")); }

class EveryDpi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver reads real pixels, whatever Wine would do for a program that is not DPI aware.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        ASSERT_EQ(GetDpiForSystem(), dpi) << "the prefix of this test is not at " << dpi << " dots per inch";
        shots_ = std::string(KELVANE_SCREENSHOT_DIR "/dpi") + std::to_string(dpi) + "/" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        make_folder(canonical_absolute_path(utf8_to_wide(shots_), tests::test_context()));
    }

    void start(const std::wstring& arguments, const std::vector<std::wstring>& environment = {})
    {
        program = std::make_unique<ProgramWindows>(kelvane_exe(), L"Kelvane.exe " + arguments, environment);
        program->set_screenshot_folder(shots_);
        program->crop_screenshots_to_windows();
    }

    // The question, checked as expect_dialog checks a dialog, with its buttons; then answered.
    void answer(const std::string& shot, const Question& question, int pressed)
    {
        const DialogWindow dialog = expect_dialog(shot, question.main, question.content);
        if (dialog.window == nullptr) return;
        std::vector<int> ids;
        for (const auto& [id, label] : question.buttons) ids.push_back(id);
        EXPECT_EQ(dialog.buttons(), ids) << dialog.dump();
        EXPECT_EQ(dialog.default_button(), question.default_button) << dialog.dump();
        program->press(dialog, pressed);
    }

    // A task dialog of the program with these texts, laid out for the test's density, no text cut;
    // with its details open when it has any.
    DialogWindow expect_dialog(const std::string& shot, const std::wstring& main, const std::wstring& content,
                               const std::wstring& details = L"")
    {
        const DialogWindow dialog = program->next(shot);
        EXPECT_NE(dialog.window, nullptr) << "expected " << shot;
        if (dialog.window == nullptr) return dialog;
        EXPECT_EQ(dialog.caption, L"Кельвейн");
        EXPECT_EQ(dialog.static_texts(), (std::vector<std::wstring>{main, content})) << dialog.dump();
        EXPECT_EQ(GetDpiForWindow(dialog.window), dpi);
        expect_laid_out_for_the_display(dialog);
        expect_whole_on_small_screen(dialog);
        if (details.empty()) return dialog;
        // behind the expander, or in a window of their own that scrolls when they are too long
        const ProgramWindows::Details shown = program->open_details(dialog, shot + "-details");
        EXPECT_EQ(without_kept_program_removal(shown.text), details) << shown.window.dump();
        expect_whole_on_small_screen(shown.window);
        if (!shown.separate) return shown.window;
        program->press(shown.window, IDOK);
        for (int waited = 0; waited < 2000 && IsWindow(shown.window.window); waited += 25) Sleep(25);
        EXPECT_FALSE(IsWindow(shown.window.window));
        return dialog;
    }

    // Its texts are at least a line of the message font at the test's density high, its buttons
    // higher.
    void expect_laid_out_for_the_display(const DialogWindow& dialog) const
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi));
        const LONG line = std::abs(metrics.lfMessageFont.lfHeight);
        for (const DialogControl& control : dialog.controls) {
            if ((control.style & WS_VISIBLE) == 0) continue;
            const SIZE size = size_of(control.window);
            if (_wcsicmp(control.class_name.c_str(), L"Static") == 0 && !control.text.empty())
                EXPECT_GE(size.cy, line) << dialog.dump();
            else if (_wcsicmp(control.class_name.c_str(), L"Button") == 0)
                EXPECT_GT(size.cy, line) << dialog.dump();
        }
    }

    // The progress window until it goes: each of its lines whole.
    void follow_progress(const std::string& shot)
    {
        const DialogWindow progress = program->next_window(progress_window_class);
        if (progress.window == nullptr) return;  // over before it could be seen
        EXPECT_EQ(GetDpiForWindow(progress.window), dpi);
        expect_whole_on_small_screen(progress);
        program->follow_progress(progress, shot, [](const DialogWindow& shown) { expect_texts_whole(shown); });
    }

    // One screen of a walk through the program's windows, photographed under `shot`: a question,
    // checked and answered as `answer` does; a window whose button is pressed without a look at its
    // texts; the folder picker, given a folder; a task dialog, checked with its details as
    // `expect_dialog` checks it, then a button pressed; the progress window, followed until it goes.
    struct Screen {
        enum class Kind { question, pressed, picker, dialog, progress } kind;
        std::string shot;
        Question question;  // a question's texts and buttons, a dialog's texts and details
        int pressed;
        std::wstring folder;
    };
    static Screen asked(const std::string& shot, const Question& question, int pressed)
    {
        return Screen{Screen::Kind::question, shot, question, pressed, {}};
    }
    static Screen pressed(const std::string& shot, int pressed) { return Screen{Screen::Kind::pressed, shot, {}, pressed, {}}; }
    static Screen picked(const std::string& shot, const std::wstring& folder)
    {
        return Screen{Screen::Kind::picker, shot, {}, 0, folder};
    }
    static Screen shown(const std::string& shot, const Question& texts, int pressed)
    {
        return Screen{Screen::Kind::dialog, shot, texts, pressed, {}};
    }
    static Screen shown(const std::string& shot, const DialogParts& parts, int pressed)
    {
        return shown(shot, Question{parts.main, parts.content, parts.details, {}}, pressed);
    }
    static Screen progress(const std::string& shot) { return Screen{Screen::Kind::progress, shot, {}, 0, {}}; }

    // The screens one after the other; a window that is not shown where one is pressed or given a
    // folder ends the walk as a fatal failure (ASSERT_NO_FATAL_FAILURE ends the test with it).
    void walk(const std::vector<Screen>& screens)
    {
        for (const Screen& screen : screens) {
            switch (screen.kind) {
            case Screen::Kind::question:
                answer(screen.shot, screen.question, screen.pressed);
                break;
            case Screen::Kind::pressed: {
                const DialogWindow window = program->next(screen.shot);
                ASSERT_NE(window.window, nullptr) << "expected " << screen.shot;
                program->press(window, screen.pressed);
                break;
            }
            case Screen::Kind::picker: {
                const DialogWindow picker = program->next(screen.shot);
                ASSERT_NE(picker.window, nullptr) << "expected " << screen.shot;
                program->choose_folder(picker, screen.folder);
                break;
            }
            case Screen::Kind::dialog: {
                const DialogWindow opened =
                    expect_dialog(screen.shot, screen.question.main, screen.question.content, screen.question.details);
                if (opened.window != nullptr) program->press(opened, screen.pressed);
                break;
            }
            case Screen::Kind::progress:
                follow_progress(screen.shot);
                break;
            }
        }
    }

    // No text of the window cut, and the window inside the small screen.
    static void expect_whole_on_small_screen(const DialogWindow& window)
    {
        expect_texts_whole(window);
        expect_fits_small_screen(window);
    }

    const UINT dpi = test_dpi();
    TempFolder temp;
    std::unique_ptr<ProgramWindows> program;

private:
    std::string shots_;
};

}  // namespace

// The first question and the instructions, whose details once ran off a small screen.
TEST_F(EveryDpi, FirstQuestionAndInstructionsFitTheDisplay)
{
    start(L"");
    const DialogWindow first = expect_dialog("first", first_question.main, first_question.content);
    ASSERT_NE(first.window, nullptr);
    EXPECT_EQ(first.buttons(), (std::vector<int>{install_choice, restore_choice, instructions_choice, exit_choice}))
        << first.dump();
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(first.window)),
              DPI_AWARENESS_PER_MONITOR_AWARE);
    program->press(first, instructions_choice);
    walk({shown("instructions", instruction_parts(instruction_text()), IDOK)});
    EXPECT_EQ(program->exit_code(), 0);
}

// The result of an installation with its package lines and the instructions behind its details, the
// restore's confirmation and its result.
TEST_F(EveryDpi, ResultAndRestoreConfirmationFitTheDisplay)
{
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    start(L"--install --packages --path \"" + demo.unity_root + L"\" --project \"" + demo.project_folder + L"\"");
    follow_progress("install progress");
    const DialogWindow result_window = program->next_window(L"#32770");
    ASSERT_NE(result_window.window, nullptr);
    const std::vector<std::wstring> backups = backup_folders(demo);
    ASSERT_EQ(backups.size(), 1u);
    const std::wstring backup = backups.front();
    walk({shown("result", install_result_parts(backup, demo_notes, instruction_text()), IDOK)});
    EXPECT_EQ(program->exit_code(), 0);

    start(L"");
    const std::wstring contents = backup_contents(demo.editor_folder, demo.project_folder, L"com.unity.burst");
    ASSERT_NO_FATAL_FAILURE(walk({pressed("restore-first", restore_choice), picked("backup picker", backup),
                                  shown("restore", restore_question(backup, contents), restore_confirm_choice),
                                  progress("restore progress"),
                                  shown("restore result", restore_result_parts(backup, contents), IDOK)}));
    EXPECT_EQ(program->exit_code(), 0);
    EXPECT_EQ(read_file(backup + L"\\status.txt"), "restored_hash_verified\n");
}

// Every screen of an installation with a project and its packages through the dialogue, from the
// first question to its result, and of the restore of it from the list of backups to its result.
TEST_F(EveryDpi, InstallWithProjectAndPackagesAndItsRestoreFitTheDisplay)
{
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const std::wstring program_files = temp / L"Program Files";
    const std::wstring unity = program_files + L"\\Unity\\Hub\\Editor\\6000.4.4f1";
    copy_tree(demo.unity_root, unity);
    const std::wstring editor = unity + L"\\Editor";
    const std::wstring project = demo.project_folder;
    const std::vector<std::wstring> machine = {L"ProgramFiles=" + program_files, L"ProgramW6432=" + program_files,
                                               L"ProgramFiles(x86)="};
    start(L"", machine);
    ASSERT_NO_FATAL_FAILURE(walk(
        {asked("install first", first_question, install_choice),
         asked("install version", version_question, supported_version_choice),
         asked("install found", found_question(L"6000.4.4f1", editor), found_editor_choice),
         asked("install project", project_question, project_choice), picked("install project picker", project),
         asked("install packages", packages_question, packages_choice),
         asked("install summary",
               summary_question(editor, project, true, L"", L"com.unity.burst, com.unity.settings-manager, com.unity.timeline"),
               summary_choice),
         progress("install progress")}));
    const std::vector<std::wstring> backups = backup_folders(DemoLayout{temp.path(), unity, editor, project});
    ASSERT_EQ(backups.size(), 1u);
    const std::wstring backup = backups.front();
    walk({shown("install result", install_result_parts(backup, demo_notes, instruction_text()), IDOK)});
    EXPECT_EQ(program->exit_code(), 0);

    start(L"", machine);
    const std::wstring contents = backup_contents(editor, project, L"com.unity.burst");
    walk({asked("restore first", first_question, restore_choice),
          asked("restore backup list", backup_list_question({{backup, contents}}), first_listed_backup_choice),
          shown("restore confirmation", restore_question(backup, contents), restore_confirm_choice),
          progress("restore progress"), shown("restore result", restore_result_parts(backup, contents), IDOK)});
    EXPECT_EQ(program->exit_code(), 0);
    EXPECT_EQ(read_file(backup + L"\\status.txt"), "restored_hash_verified\n");
}

// The questions of an installation, each laid out for the display and inside the screen.
TEST_F(EveryDpi, QuestionsOfAnInstallationFitTheDisplay)
{
    const std::wstring program_files = temp / L"Program Files";
    const std::wstring editor = lay_out_editor(program_files + L"\\Unity\\Hub\\Editor\\6000.4.4f1", L"6000_4_4f1");
    lay_out_project(temp / L"Project", "m_EditorVersion: 6000.4.4f1\n");
    const auto before = snapshot_tree(temp.path());
    start(L"", {L"ProgramFiles=" + program_files, L"ProgramW6432=" + program_files, L"ProgramFiles(x86)="});
    ASSERT_NO_FATAL_FAILURE(walk({asked("question first", first_question, install_choice),
                                  asked("question version", version_question, other_versions_choice),
                                  asked("question found", found_question(L"6000.4.4f1", editor), found_editor_choice),
                                  asked("question consent", consent_question(L"6000.4.4f1"), consent_choice),
                                  asked("question project", project_question, project_choice),
                                  picked("question project picker", temp / L"Project"),
                                  asked("question packages", packages_question, packages_choice),
                                  asked("question summary", summary_question(editor, temp / L"Project", true), exit_choice)}));
    EXPECT_EQ(program->exit_code(), 2);
    EXPECT_EQ(snapshot_tree(temp.path()), before);
}

// Each screen that tells of a refused choice: a folder that is no Unity installation, an editor of
// another version, a folder that is no project, the list of the backups and a folder that is no
// backup; the error box of a command line run that fails; the project open in Unity; the file held
// by another program past the wait.
TEST_F(EveryDpi, RefusalsAndErrorsFitTheDisplay)
{
    const std::wstring program_files = temp / L"Program Files";
    const std::wstring editor = lay_out_editor(program_files + L"\\Unity\\Hub\\Editor\\6000.4.4f1", L"6000_4_4f1");
    const std::wstring older = lay_out_editor(temp / L"Old", L"2022_3_1f1");
    make_folder(temp / L"Не Unity");
    const std::vector<std::wstring> machine = {L"ProgramFiles=" + program_files, L"ProgramW6432=" + program_files,
                                               L"ProgramFiles(x86)="};
    start(L"", machine);
    ASSERT_NO_FATAL_FAILURE(walk(
        {asked("refusal first", first_question, install_choice),
         asked("refusal version", version_question, supported_version_choice),
         asked("refusal found", found_question(L"6000.4.4f1", editor), other_folder_choice),
         picked("refusal editor picker", temp / L"Не Unity"),
         asked("refusal not unity", refused_folder_question(temp / L"Не Unity", messages::not_a_unity_folder),
               choose_again_choice),
         picked("refusal editor picker again", parent_path(older)),
         asked("refusal other version", other_version_question(L"2022.3.1f1"), other_version_folder_choice),
         picked("refusal editor picker third", parent_path(editor)),
         asked("refusal project", project_question, project_choice), picked("refusal project picker", temp / L"Не Unity"),
         asked("refusal not a project", refused_folder_question(temp / L"Не Unity", messages::not_a_project), exit_choice)}));
    EXPECT_EQ(program->exit_code(), 2);

    // a finished installation, which the restore lists before the picker
    ASSERT_EQ(run_process(kelvane_exe(), L"Kelvane.exe --install --quiet --path \"" + editor + L"\""), 0);
    const std::vector<std::wstring> backups = backup_folders(DemoLayout{temp.path(), parent_path(editor), editor, L""});
    ASSERT_EQ(backups.size(), 1u);
    start(L"", machine);
    ASSERT_NO_FATAL_FAILURE(
        walk({asked("refusal restore first", first_question, restore_choice),
              asked("backup list", backup_list_question({{backups.front(), backup_contents(editor)}}), other_backup_choice),
              picked("refusal backup picker", temp / L"Не Unity")}));
    const DialogWindow not_a_backup = program->next("refusal not a backup");
    ASSERT_NE(not_a_backup.window, nullptr);
    ASSERT_EQ(not_a_backup.static_texts().size(), 2u) << not_a_backup.dump();
    EXPECT_EQ(not_a_backup.static_texts()[0], L"Эта папка не подходит:");
    EXPECT_EQ(not_a_backup.static_texts()[1].rfind(temp / L"Не Unity" + L"\n\n", 0), 0u) << not_a_backup.dump();
    expect_whole_on_small_screen(not_a_backup);
    if (not_a_backup.window != nullptr) program->press(not_a_backup, exit_choice);
    EXPECT_EQ(program->exit_code(), 2);

    start(L"--install --path \"" + (temp / L"Не Unity") + L"\"", machine);
    const DialogWindow error = program->next("error box");
    ASSERT_NE(error.window, nullptr);
    EXPECT_EQ(error.static_texts().back(), messages::not_a_unity_folder) << error.dump();
    expect_whole_on_small_screen(error);
    program->press(error, IDOK);
    EXPECT_EQ(program->exit_code(), 1);

    // a project that the Unity Editor has open (it holds Temp\\UnityLockfile): the dialogue asks to
    // close it before the summary
    const std::wstring open_project = temp / L"Открытый проект";
    lay_out_project(open_project, "m_EditorVersion: 6000.4.4f1\n");
    write_file(open_project + L"\\Temp\\UnityLockfile", "");
    {
        const HeldFile unity_editor(open_project + L"\\Temp\\UnityLockfile", 0);
        start(L"", machine);
        ASSERT_NO_FATAL_FAILURE(walk({asked("unity open first", first_question, install_choice),
                                      asked("unity open version", version_question, supported_version_choice),
                                      asked("unity open found", found_question(L"6000.4.4f1", editor), found_editor_choice),
                                      asked("unity open project", project_question, project_choice),
                                      picked("unity open project picker", open_project),
                                      asked("unity open packages", packages_question, no_packages_choice),
                                      asked("unity open", unity_open_question(open_project), exit_choice)}));
        EXPECT_EQ(program->exit_code(), 2);
    }

    // a file that another program holds past the wait: the failure names it and offers "Повторить"
    {
        const HeldFile holder(open_project + L"\\ProjectSettings\\ProjectVersion.txt", 0);
        start(L"--install --path \"" + editor + L"\" --project \"" + open_project + L"\"", machine);
        follow_progress("held file progress");
        const DialogWindow held = program->next("held file");
        ASSERT_NE(held.window, nullptr);
        ASSERT_EQ(held.static_texts().size(), 2u) << held.dump();
        EXPECT_EQ(held.static_texts()[0].rfind(L"Не удалось прочитать: " + open_project, 0), 0u) << held.dump();
        EXPECT_EQ(held.buttons(), (std::vector<int>{IDRETRY, IDCANCEL})) << held.dump();
        expect_whole_on_small_screen(held);
        program->press(held, IDCANCEL);
        EXPECT_EQ(program->exit_code(), 1);
    }
}
