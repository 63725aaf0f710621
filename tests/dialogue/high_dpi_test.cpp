// The real Kelvane.exe on a display of 144 dots per inch (150 %), in a prefix of its own: its
// windows are laid out for that density (their fonts, their buttons), not drawn at 96 and
// enlarged, and each of them, its details open, stays inside the work area of a 1366×768 screen.
// The screenshots land in <build>/tests/dialogue/screenshots/HighDpi.
#include <windows.h>

#include <gtest/gtest.h>

#include "dialogue_texts.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/demo_layout.h"
#include "support/test_support.h"
#include "unity/unity_layout.h"
#include "window_driver.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

constexpr UINT high_dpi = 144;

SIZE size_of(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

std::wstring kelvane_exe() { return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe")); }

std::wstring instruction_text() { return utf8_to_wide(source_file(L"payload\\instructions.txt")); }

class HighDpi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver reads real pixels, whatever Wine would do for a program that is not DPI aware.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        ASSERT_EQ(GetDpiForSystem(), high_dpi) << "the prefix of this test is not at 144 dots per inch";
        shots_ = KELVANE_SCREENSHOT_DIR "/HighDpi";
        make_folder(canonical_absolute_path(utf8_to_wide(shots_)));
    }

    void start(const std::wstring& arguments, const std::vector<std::wstring>& environment = {})
    {
        program = std::make_unique<ProgramWindows>(kelvane_exe(), L"Kelvane.exe " + arguments, environment);
        program->set_screenshot_folder(shots_);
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

    // A task dialog of the program with these texts, laid out for 144 DPI; with its details open
    // when it has any.
    DialogWindow expect_dialog(const std::string& shot, const std::wstring& main, const std::wstring& content,
                               const std::wstring& details = L"")
    {
        const DialogWindow dialog = program->next(shot);
        EXPECT_NE(dialog.window, nullptr) << "expected " << shot;
        if (dialog.window == nullptr) return dialog;
        EXPECT_EQ(dialog.caption, L"Кельвейн");
        EXPECT_EQ(dialog.static_texts(), (std::vector<std::wstring>{main, content})) << dialog.dump();
        EXPECT_EQ(GetDpiForWindow(dialog.window), high_dpi);
        expect_laid_out_for_the_display(dialog);
        expect_fits_small_screen(dialog);
        if (details.empty()) return dialog;
        // behind the expander, or in a window of their own that scrolls when they are too long
        const ProgramWindows::Details shown = program->open_details(dialog, shot + "-details");
        EXPECT_EQ(shown.text, details) << shown.window.dump();
        expect_fits_small_screen(shown.window);
        if (!shown.separate) return shown.window;
        program->press(shown.window, IDOK);
        for (int waited = 0; waited < 2000 && IsWindow(shown.window.window); waited += 25) Sleep(25);
        EXPECT_FALSE(IsWindow(shown.window.window));
        return dialog;
    }

    // Its texts are at least a line of the 144 DPI message font high, its buttons higher.
    static void expect_laid_out_for_the_display(const DialogWindow& dialog)
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, high_dpi));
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

    TempFolder temp;
    std::unique_ptr<ProgramWindows> program;

private:
    std::string shots_;
};

}  // namespace

// The first question and the instructions, whose details once ran off a small screen.
TEST_F(HighDpi, FirstQuestionAndInstructionsFitTheDisplay)
{
    start(L"");
    const DialogWindow first = expect_dialog("first", first_question.main, first_question.content);
    ASSERT_NE(first.window, nullptr);
    EXPECT_EQ(first.buttons(), (std::vector<int>{install_choice, restore_choice, instructions_choice, exit_choice}))
        << first.dump();
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(first.window)),
              DPI_AWARENESS_PER_MONITOR_AWARE);
    program->press(first, instructions_choice);
    const DialogParts instructions = instruction_parts(instruction_text());
    const DialogWindow opened = expect_dialog("instructions", instructions.main, instructions.content, instructions.details);
    if (opened.window != nullptr) program->press(opened, IDOK);
    EXPECT_EQ(program->exit_code(), 0);
}

// The result of an installation with its package lines and the instructions behind its details, the
// restore's confirmation and its result.
TEST_F(HighDpi, ResultAndRestoreConfirmationFitTheDisplay)
{
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    start(L"--install --packages --path \"" + demo.unity_root + L"\" --project \"" + demo.project_folder + L"\"");
    const DialogWindow result_window = program->next_window(L"#32770");
    ASSERT_NE(result_window.window, nullptr);
    const std::vector<std::wstring> backups = backup_folders(demo);
    ASSERT_EQ(backups.size(), 1u);
    const std::wstring backup = backups.front();
    const DialogParts result = install_result_parts(backup, demo_notes, instruction_text());
    const DialogWindow opened_result = expect_dialog("result", result.main, result.content, result.details);
    if (opened_result.window != nullptr) program->press(opened_result, IDOK);
    EXPECT_EQ(program->exit_code(), 0);

    start(L"");
    const DialogWindow first = program->next("restore-first");
    ASSERT_NE(first.window, nullptr);
    program->press(first, restore_choice);
    const DialogWindow picker = program->next("backup picker");
    ASSERT_NE(picker.window, nullptr);
    program->choose_folder(picker, backup);
    const std::wstring contents = backup_contents(demo.editor_folder, demo.project_folder, L"com.unity.burst");
    const Question confirmation = restore_question(backup, contents);
    const DialogWindow opened_confirmation =
        expect_dialog("restore", confirmation.main, confirmation.content, confirmation.details);
    if (opened_confirmation.window != nullptr) program->press(opened_confirmation, restore_confirm_choice);
    const DialogParts restored = restore_result_parts(backup, contents);
    const DialogWindow opened_restored = expect_dialog("restore result", restored.main, restored.content, restored.details);
    if (opened_restored.window != nullptr) program->press(opened_restored, IDOK);
    EXPECT_EQ(program->exit_code(), 0);
    EXPECT_EQ(read_file(backup + L"\\status.txt"), "restored_hash_verified\n");
}

// The questions of an installation, each laid out for the display and inside the screen.
TEST_F(HighDpi, QuestionsOfAnInstallationFitTheDisplay)
{
    const std::wstring program_files = temp / L"Program Files";
    const std::wstring editor = lay_out_editor(program_files + L"\\Unity\\Hub\\Editor\\6000.4.4f1", L"6000_4_4f1");
    lay_out_project(temp / L"Project", "m_EditorVersion: 6000.4.4f1\n");
    const auto before = snapshot_tree(temp.path());
    start(L"", {L"ProgramFiles=" + program_files, L"ProgramW6432=" + program_files, L"ProgramFiles(x86)="});
    answer("question first", first_question, install_choice);
    answer("question version", version_question, other_versions_choice);
    answer("question found", found_question(L"6000.4.4f1", editor), found_editor_choice);
    answer("question consent", consent_question(L"6000.4.4f1"), consent_choice);
    answer("question project", project_question, project_choice);
    const DialogWindow picker = program->next("question project picker");
    ASSERT_NE(picker.window, nullptr);
    program->choose_folder(picker, temp / L"Project");
    answer("question packages", packages_question, packages_choice);
    answer("question summary", summary_question(editor, temp / L"Project", true), exit_choice);
    EXPECT_EQ(program->exit_code(), 2);
    EXPECT_EQ(snapshot_tree(temp.path()), before);
}
