// The real Kelvane.exe started without options, as a person uses it: each box is read on the
// screen (caption, texts, buttons, default button), answered by pressing a button or typing a
// folder into the picker; then the exit code and the files are checked. Screenshots of every
// step land in <build>/tests/dialogue/screenshots/<test>.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "dialogue_scripts.h"
#include "dialogue_texts.h"
#include "foundation/messages.h"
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

const std::vector<int> ok_only = {IDOK};

std::wstring build_file(const char* relative)
{
    return canonical_absolute_path(utf8_to_wide(std::string(KELVANE_BUILD_DIR "/") + relative), tests::test_context());
}
std::wstring kelvane_exe() { return build_file("Kelvane.exe"); }
std::wstring relaunch_host_exe() { return build_file("tests/dialogue/dialogue_relaunch_host.exe"); }
std::wstring release_size_exe() { return build_file("tests/dialogue/kelvane_release_size.exe"); }

std::wstring instruction_text() { return utf8_to_wide(source_file(L"payload\\instructions.txt")); }

std::wstring install_result_end() { return L"\n\n" + install_advice; }

// A window stands in the middle of its monitor's work area (a pixel either way for rounding), or
// at its top when it is as tall as the area.
void expect_centred(const DialogWindow& window)
{
    RECT bounds{};
    GetWindowRect(window.window, &bounds);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window.window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    EXPECT_NEAR(bounds.left - work.left, work.right - bounds.right, 1) << window.dump();
    if (bounds.bottom - bounds.top < work.bottom - work.top)
        EXPECT_NEAR(bounds.top - work.top, work.bottom - bounds.bottom, 1) << window.dump();
}

// The arguments of a command line as Windows splits them, program name left out.
std::vector<std::wstring> split_arguments(const std::wstring& line)
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// One machine per test: "ProgramFiles" of the started program points into the test's folder, so
// that discovery finds the editors this test lays out there and no others.
class KelvaneWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Xvfb runs no window manager; Wine then waits two seconds for every box it hides unless
        // its windows are unmanaged.
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"), 2 * sizeof(wchar_t));
            RegCloseKey(key);
        }
        screenshots_ = std::string(KELVANE_SCREENSHOT_DIR "/") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
        make_folder(canonical_absolute_path(utf8_to_wide(screenshots_), tests::test_context()));
        make_folder(program_files());
    }

    std::wstring program_files() const { return temp / L"Program Files"; }
    // A Unity Hub editor that discovery finds; its Editor folder.
    std::wstring hub_editor(const std::wstring& variant = L"6000_4_4f1")
    {
        return lay_out_editor(program_files() + L"\\Unity\\Hub\\Editor\\6000.4.4f1", variant);
    }

    void start(const std::wstring& arguments = L"", const std::wstring& exe = kelvane_exe(),
               std::vector<std::wstring> environment = {})
    {
        // Wine sets ProgramFiles of a 64-bit process from ProgramW6432, as Windows does.
        environment.push_back(L"ProgramFiles=" + program_files());
        environment.push_back(L"ProgramW6432=" + program_files());
        environment.push_back(L"ProgramFiles(x86)=");
        program = std::make_unique<ProgramWindows>(exe, L"Kelvane.exe " + arguments, environment);
        program->set_screenshot_folder(screenshots_);
    }

    // Reads the next window as a message box of the program and checks it.
    DialogWindow expect_box(const std::string& shot, const std::wstring& text, const std::vector<int>& buttons,
                            int default_button = 0)
    {
        DialogWindow box = program->next(shot);
        EXPECT_NE(box.window, nullptr) << "expected the box " << shot;
        if (box.window == nullptr) return box;
        EXPECT_EQ(box.caption, L"Кельвейн") << box.dump();
        EXPECT_EQ(box.static_texts(), std::vector<std::wstring>{text}) << box.dump();
        EXPECT_EQ(box.buttons(), buttons) << box.dump();
        EXPECT_EQ(box.default_button(), default_button == 0 ? buttons.front() : default_button) << box.dump();
        expect_centred(box);
        return box;
    }
    void answer(const std::string& shot, const std::wstring& text, const std::vector<int>& buttons, int pressed,
                int default_button = 0)
    {
        const DialogWindow box = expect_box(shot, text, buttons, default_button);
        if (box.window != nullptr) program->press(box, pressed);
    }
    // Reads the next window as a question of the program (a task dialog whose buttons say what they
    // do) and checks it: caption, texts, buttons with their labels, default button, place.
    DialogWindow expect_question(const std::string& shot, const Question& question)
    {
        DialogWindow dialog = program->next(shot);
        EXPECT_NE(dialog.window, nullptr) << "expected the question " << shot;
        if (dialog.window == nullptr) return dialog;
        EXPECT_EQ(dialog.caption, L"Кельвейн") << dialog.dump();
        EXPECT_EQ(dialog.static_texts(), (std::vector<std::wstring>{question.main, question.content})) << dialog.dump();
        std::vector<int> ids;
        for (const auto& [id, label] : question.buttons) {
            ids.push_back(id);
            const DialogControl* button = dialog.control(id);
            EXPECT_TRUE(button != nullptr && button->text == label) << wide_to_utf8(label) << "\n" << dialog.dump();
        }
        EXPECT_EQ(dialog.buttons(), ids) << dialog.dump();
        EXPECT_EQ(dialog.default_button(), question.default_button) << dialog.dump();
        expect_fits_small_screen(dialog);
        expect_centred(dialog);
        return dialog;
    }
    // The question, answered by its button, or closed (its close box) with 0.
    void answer(const std::string& shot, const Question& question, int pressed)
    {
        const DialogWindow dialog = expect_question(shot, question);
        if (dialog.window == nullptr) return;
        if (pressed == 0)
            program->close(dialog);
        else
            program->press(dialog, pressed);
    }
    // A folder picker with the title: the folder is typed in, or the picker is cancelled when empty.
    void answer_picker(const std::string& shot, const std::wstring& title, const std::wstring& folder)
    {
        DialogWindow picker = program->next(shot);
        ASSERT_NE(picker.window, nullptr) << "expected the picker " << shot;
        EXPECT_EQ(picker.caption, title) << picker.dump();
        expect_centred(picker);
        if (folder.empty())
            program->press(picker, IDCANCEL);
        else
            program->choose_folder(picker, folder);
    }
    // Answers every window of the script as a user would; each window is checked as it comes.
    void walk(const DialogueScript& script)
    {
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            const DialogueStep& step = script.steps[i];
            const std::string shot = std::string(script.name) + "-" + std::to_string(i + 1);
            switch (step.kind) {
            case DialogueStep::asked: answer(shot, step.question, step.button); break;
            case DialogueStep::picker: answer_picker(shot, step.title, step.folder); break;
            }
        }
    }
    // "Установить перевод" at the first question, then the version choice.
    void begin_install(int version_button)
    {
        answer("first", first_question, install_choice);
        answer("version", version_question, version_button);
    }
    // The same, then the question about the discovered 6000.4.4f1 editor.
    void begin_install_with_found(int version_button, const std::wstring& editor, int found_answer)
    {
        begin_install(version_button);
        answer("found", found_question(L"6000.4.4f1", editor), found_answer);
    }
    // The program shows nothing more and ends with the code.
    void expect_end(int exit_code)
    {
        const DialogWindow more = program->next("end");
        EXPECT_EQ(more.window, nullptr) << more.dump();
        EXPECT_EQ(program->exit_code(), exit_code);
    }
    // A result in a task dialog with the information icon: the main text and the text below it,
    // the details behind the expander, the buttons (OK the default), small enough for a 1366×768
    // screen closed and open. `while_open` acts on the opened dialog before OK closes it.
    void expect_information(const std::string& shot, const DialogParts& parts, const std::vector<int>& buttons,
                            const std::function<void(const DialogWindow&)>& while_open = {})
    {
        check_information(program->next(shot), shot, parts, buttons, while_open);
    }
    void check_information(const DialogWindow& dialog, const std::string& shot, const DialogParts& parts,
                           const std::vector<int>& buttons, const std::function<void(const DialogWindow&)>& while_open)
    {
        ASSERT_NE(dialog.window, nullptr) << "expected the dialog " << shot;
        EXPECT_EQ(dialog.caption, L"Кельвейн");
        EXPECT_EQ(dialog.static_texts(), (std::vector<std::wstring>{parts.main, parts.content})) << dialog.dump();
        std::vector<int> shown_buttons = dialog.buttons();
        std::erase(shown_buttons, 1004);  // the details button of details that scroll
        EXPECT_EQ(shown_buttons, buttons) << dialog.dump();
        EXPECT_EQ(dialog.default_button(), IDOK) << dialog.dump();
        expect_fits_small_screen(dialog);
        expect_centred(dialog);
        // details too long for the work area scroll in a window of their own
        const ProgramWindows::Details details = program->open_details(dialog, shot + "-details");
        EXPECT_EQ(without_kept_program_removal(details.text), parts.details) << details.window.dump();
        expect_fits_small_screen(details.window);
        if (details.separate) {
            EXPECT_EQ(details.window.buttons(), std::vector<int>{IDOK}) << details.window.dump();
            program->press(details.window, IDOK);
            for (int waited = 0; waited < 2000 && IsWindow(details.window.window); waited += 25) Sleep(25);
            EXPECT_FALSE(IsWindow(details.window.window));
        }
        const DialogWindow opened = details.separate ? dialog : details.window;
        if (while_open) while_open(opened);
        program->press(opened, IDOK);
    }
    void expect_instructions(const std::string& shot = "instructions")
    {
        expect_information(shot, instruction_parts(instruction_text()), ok_only);
    }
    // After a successful install into `unity`: the result with the instructions in its details; the
    // backup folder.
    // With `open_folder`, the button that opens the backup folder is pressed first: Explorer
    // (Wine's, whose window class is ExplorerWClass and whose title is the folder's name) shows it
    // and the result stays open.
    std::wstring expect_install_result(const DemoLayout& unity, const std::wstring& notes,
                                       const std::string& shot = "result", bool open_folder = false,
                                       const std::wstring& apps = apps_entry_written_line())
    {
        // the backup folder's name is known only once it exists: read the result after it
        const DialogWindow result = program->next(shot);
        EXPECT_NE(result.window, nullptr) << "expected the result";
        if (result.window == nullptr) return L"";
        const std::vector<std::wstring> backups = backup_folders(unity);
        EXPECT_EQ(backups.size(), 1u);
        const std::wstring backup = backups.empty() ? L"" : backups.back();
        const auto open_backup_folder = [&](const DialogWindow& opened) {
            program->press(opened, 1003);
            const DialogWindow explorer = program->next_window(L"ExplorerWClass", "backup folder");
            EXPECT_EQ(explorer.caption, last_component(backup));
            if (explorer.window != nullptr) program->close_and_wait(explorer);
            EXPECT_TRUE(IsWindowVisible(opened.window));
        };
        check_information(result, shot, install_result_parts(backup, notes, instruction_text(), apps),
                          std::vector<int>{1003, IDOK},
                          open_folder ? open_backup_folder : std::function<void(const DialogWindow&)>());
        return backup;
    }

    TempFolder temp;
    std::unique_ptr<ProgramWindows> program;

private:
    std::string screenshots_;
};

}  // namespace

TEST_F(KelvaneWindows, InstructionsAtFirstQuestionShowThemAndEndWithZero)
{
    start(L"--report \"" + (temp / L"report.txt") + L"\"");
    answer("first", first_question, instructions_choice);
    expect_instructions();
    expect_end(0);
    EXPECT_FALSE(exists(temp / L"report.txt"));
}

// Every answer that ends the dialogue: code 2, nothing more shown, no report, nothing changed.
TEST_F(KelvaneWindows, EveryEndingAnswerEndsWithTwoAndChangesNothing)
{
    const std::wstring editor = hub_editor();
    lay_out_project(temp / L"Project", "m_EditorVersion: 6000.4.4f1\n");
    ASSERT_EQ(run_process(kelvane_exe(), L"Kelvane.exe --install --quiet --path \"" + editor + L"\""), 0);
    const std::vector<std::wstring> backups = backup_folders(DemoLayout{temp.path(), parent_path(editor), editor, L""});
    ASSERT_EQ(backups.size(), 1u);
    const std::wstring backup = backups.front();
    const auto before = snapshot_tree(temp.path());

    // the window driver does not see where a picker opens: the in-process driver checks that
    for (const DialogueScript& script :
         ending_scripts(editor, temp / L"Project", backup, program_files() + L"\\Unity\\Hub\\Editor", L"")) {
        SCOPED_TRACE(script.name);
        start(L"--report \"" + (temp / L"report.txt") + L"\"");
        walk(script);
        expect_end(2);
        EXPECT_EQ(snapshot_tree(temp.path()), before);
    }
}

TEST_F(KelvaneWindows, InstallWithDiscoveredEditor)
{
    const std::wstring editor = hub_editor();
    start();
    begin_install_with_found(supported_version_choice, editor, found_editor_choice);
    answer("project", project_question, no_project_choice);
    answer("summary", summary_question(editor, L"", false), summary_choice);
    expect_install_result(DemoLayout{temp.path(), parent_path(editor), editor, L""}, L"");
    expect_end(0);
    EXPECT_EQ(read_file(editor + L"\\Data\\Localization\\ru.po"), source_file(L"payload\\ru.po"));
    EXPECT_EQ(read_file(parent_path(editor) + L"\\Инструкция-Кельвейн.txt"), source_file(L"payload\\instructions.txt"));
}

TEST_F(KelvaneWindows, InstallWithPickedEditorProjectAndPackages)
{
    const DemoLayout demo = lay_out_demo(temp / L"Мои папки");
    start();
    begin_install(supported_version_choice);
    // nothing discovered: the picker opens at once
    answer_picker("editor picker", editor_picker_title, demo.unity_root);
    answer("project", project_question, project_choice);
    answer_picker("project picker", project_picker_title, demo.project_folder);
    answer("packages", packages_question, packages_choice);
    answer("summary",
           summary_question(demo.editor_folder, demo.project_folder, true, L"",
                            L"com.unity.burst, com.unity.settings-manager, com.unity.timeline"),
           summary_choice);
    // the package plan's lines go to the details; the button opens the backup folder
    const std::wstring backup = expect_install_result(demo, demo_notes, "result", true);
    expect_end(0);
    EXPECT_EQ(read_file(demo.editor_folder + L"\\Data\\Localization\\ru.po"), source_file(L"payload\\ru.po"));
    EXPECT_EQ(read_file(demo.project_folder + L"\\Assets\\Editor\\KelvaneMenuFix.cs"),
              source_file(L"payload\\KelvaneMenuFix.cs"));
    EXPECT_EQ(read_file(backup + L"\\status.txt"), "installed_hash_verified\n");
}

TEST_F(KelvaneWindows, OtherVersionsAskForConsentWithNoAsDefault)
{
    const std::wstring editor = hub_editor();
    start();
    begin_install_with_found(other_versions_choice, editor, found_editor_choice);
    answer("consent", consent_question(L"6000.4.4f1"), consent_choice);
    answer("project", project_question, no_project_choice);
    answer("summary", summary_question(editor, L"", false), summary_choice);
    const std::wstring backup = expect_install_result(DemoLayout{temp.path(), parent_path(editor), editor, L""}, L"");
    expect_end(0);
    // the consent is recorded with the installation
    EXPECT_EQ(lines_of(read_file(backup + L"\\manifest.txt")).at(4), "1");
}

TEST_F(KelvaneWindows, RestoreFromPickedBackup)
{
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const TreeState before = user_state(demo);
    ASSERT_EQ(run_process(kelvane_exe(), L"Kelvane.exe --install --quiet --packages --path \"" + demo.unity_root +
                                             L"\" --project \"" + demo.project_folder + L"\""),
              0);
    const auto backups = backup_folders(demo);
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_FALSE(state_differences(before, user_state(demo)).empty());
    start();
    answer("first", first_question, restore_choice);
    answer_picker("backup picker", backup_picker_title, backups.front());
    // the confirmation and the result name the backup by its date and time and what it restores
    const std::wstring contents = backup_contents(demo.editor_folder, demo.project_folder, L"com.unity.burst");
    const DialogWindow confirmation = expect_question("restore", restore_question(backups.front(), contents));
    if (confirmation.window != nullptr) {
        const DialogWindow opened = program->expand(confirmation, "restore-details");
        EXPECT_EQ(opened.static_texts().back(), L"Резервная копия:\n" + backups.front()) << opened.dump();
        expect_fits_small_screen(opened);
        program->press(opened, restore_confirm_choice);
    }
    expect_information("result", restore_result_parts(backups.front(), contents), {1003, IDOK});
    expect_end(0);
    EXPECT_EQ(state_differences(before, user_state(demo)), std::vector<std::string>{});
}

TEST_F(KelvaneWindows, ClosedProjectPickerMeansNoProjectAndNoPackagesQuestion)
{
    const std::wstring editor = hub_editor();
    lay_out_project(temp / L"Project", "m_EditorVersion: 6000.4.4f1\n");
    start(L"--project \"" + (temp / L"Project") + L"\" --packages");
    begin_install_with_found(supported_version_choice, editor, found_editor_choice);
    answer("project", project_question, project_choice);
    answer_picker("project picker", project_picker_title, L"");
    // "--packages" of the command line stays; the project of the command line is gone
    answer("summary", summary_question(editor, L"", true), exit_choice);
    expect_end(2);
}

// A picked folder that is not a Unity installation is named with what is wrong, and the picker
// comes again; "Выход" there ends the dialogue with code 2, without a report.
TEST_F(KelvaneWindows, RefusedEditorFolderIsNamedAndThePickerComesAgain)
{
    make_folder(temp / L"Не Unity");
    const std::wstring editor = lay_out_editor(temp / L"Unity", L"6000_4_4f1");
    const auto before = snapshot_tree(temp.path());
    for (const bool again : {true, false}) {
        SCOPED_TRACE(again ? "chosen again" : "left");
        start(L"--report \"" + (temp / L"report.txt") + L"\"");
        begin_install(supported_version_choice);
        answer_picker("editor picker", editor_picker_title, temp / L"Не Unity");
        answer("refused", refused_folder_question(temp / L"Не Unity", messages::not_a_unity_folder),
               again ? choose_again_choice : exit_choice);
        if (again) {
            answer_picker("editor picker again", editor_picker_title, parent_path(editor));
            answer("project", project_question, exit_choice);
        }
        expect_end(2);
        EXPECT_FALSE(exists(temp / L"report.txt"));
        EXPECT_EQ(snapshot_tree(temp.path()), before);
    }
}

// With a mode on the command line and without "--quiet": the result with the instructions in its
// details, and only then the report.
TEST_F(KelvaneWindows, CommandLineInstallShowsResultWithInstructionsThenWritesReport)
{
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const std::wstring report = temp / L"report.txt";
    start(L"--install --path \"" + demo.unity_root + L"\" --report \"" + report + L"\"");
    const DialogWindow result = program->next("result");
    ASSERT_NE(result.window, nullptr);
    const auto backups = backup_folders(demo);
    ASSERT_EQ(backups.size(), 1u);
    const auto no_report_yet = [&](const DialogWindow&) { EXPECT_FALSE(exists(report)); };
    check_information(result, "result", install_result_parts(backups.front(), L"", instruction_text()), {1003, IDOK},
                      no_report_yet);
    expect_end(0);
    // the report keeps the whole result text
    EXPECT_EQ(read_file(report),
              "exit_code=0\n" + wide_to_utf8(install_result_start + backups.front() + install_result_end() + L"\n" +
                                            apps_entry_written_line()) +
                  "\n");
}

namespace {

// Drive K: of the Wine prefix, a folder of the build tree, for a project at the root of a drive.
class DriveK {
public:
    DriveK() : letter_(L'K', root()) {}
    ~DriveK() { remove_tree(root()); }
    DriveK(const DriveK&) = delete;
    DriveK& operator=(const DriveK&) = delete;

    static std::wstring root() { return canonical_absolute_path(utf8_to_wide(KELVANE_DRIVE_K_DIR), tests::test_context()); }

private:
    DriveLetter letter_;
};

}  // namespace

// Without administrator rights the dialogue starts the program again, elevated, with exactly the
// chosen paths, and ends with the elevated copy's exit code; the copy shows its own boxes.
TEST_F(KelvaneWindows, RelaunchHandsTheChosenPathsToTheElevatedCopy)
{
    const std::wstring root = temp / L"Unity 6000.4.4f1 (копия) A  B";
    const std::wstring editor = lay_out_editor(root, L"6000_4_4f1");
    DriveK drive;
    lay_out_project(L"K:\\", "m_EditorVersion: 6000.4.4f1\n");
    const std::wstring arguments_file = temp / L"arguments.txt";
    start(L"", relaunch_host_exe(), {L"KELVANE_TEST_ARGUMENTS_FILE=" + arguments_file});
    begin_install(supported_version_choice);
    answer_picker("editor picker", editor_picker_title, root);
    answer("project", project_question, project_choice);
    answer_picker("project picker", project_picker_title, L"K:\\");
    answer("packages", packages_question, no_packages_choice);
    answer("summary", summary_question(editor, L"K:\\", false), summary_choice);
    // the elevated copy installs and shows its result
    // (the host that stands for the elevation runs the copy without administrator rights: the user's entry)
    expect_install_result(DemoLayout{temp.path(), root, editor, L"K:\\"}, L"", "elevated result", false,
                          apps_entry_written_line(false));
    expect_end(0);
    const std::vector<std::string> lines = lines_of(read_file(arguments_file));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(split_arguments(utf8_to_wide(lines[0])),
              (std::vector<std::wstring>{L"--install", L"--path", editor, L"--project", L"K:\\"}));
    EXPECT_NE(lines[0].find(" --project \"K:\\\\\""), std::string::npos) << lines[0];
    EXPECT_EQ(read_file(L"K:\\Assets\\Editor\\KelvaneMenuFix.cs"), source_file(L"payload\\KelvaneMenuFix.cs"));
    EXPECT_EQ(read_file(editor + L"\\Data\\Localization\\ru.po"), source_file(L"payload\\ru.po"));
}

TEST_F(KelvaneWindows, RelaunchEndsWithTheElevatedCopysExitCode)
{
    const std::wstring editor = hub_editor();
    const auto before = snapshot_tree(temp.path());
    const std::wstring arguments_file = temp / L"arguments.txt";
    start(L"--report \"" + (temp / L"report.txt") + L"\"", relaunch_host_exe(),
          {L"KELVANE_TEST_ARGUMENTS_FILE=" + arguments_file, L"KELVANE_TEST_CHILD_EXIT_CODE=37"});
    begin_install_with_found(other_versions_choice, editor, found_editor_choice);
    answer("consent", consent_question(L"6000.4.4f1"), consent_choice);
    answer("project", project_question, no_project_choice);
    answer("summary", summary_question(editor, L"", false), summary_choice);
    expect_end(37);
    const std::vector<std::string> lines = lines_of(read_file(arguments_file));
    ASSERT_EQ(lines.size(), 1u);
    // "--report" does not go to the elevated copy ("--quiet" cannot: a silent run has no dialogue)
    EXPECT_EQ(split_arguments(utf8_to_wide(lines[0])),
              (std::vector<std::wstring>{L"--install", L"--path", editor, L"--allow-other-version"}));
    auto after = snapshot_tree(temp.path());
    std::erase_if(after, [](const auto& entry) { return entry.first == "arguments.txt"; });
    EXPECT_EQ(after, before);
    EXPECT_FALSE(exists(temp / L"report.txt"));
}

// The package plan's lines of a release-size installation: every package of the list becomes a
// translated project-local copy.
std::wstring release_size_notes()
{
    std::wstring notes;
    const std::string list = read_file(canonical_absolute_path(utf8_to_wide(KELVANE_RELEASE_PAYLOAD "/packages.txt"), tests::test_context()));
    for (const std::string& line : lines_of(list))
        if (line.rfind("P\t", 0) == 0) {
            // P, the name, the version, ...
            const std::size_t name_end = line.find('\t', 2);
            const std::size_t version_end = line.find('\t', name_end + 1);
            notes += L"\n" + utf8_to_wide(line.substr(2, name_end - 2) + " " +
                                          line.substr(name_end + 1, version_end - name_end - 1)) +
                     L" — перевод в копии пакета проекта";
        }
    return notes;
}

// The names of the release-size payload's packages in the order of its list, joined by ", ".
std::wstring release_size_package_names()
{
    std::wstring names;
    const std::string list = read_file(canonical_absolute_path(utf8_to_wide(KELVANE_RELEASE_PAYLOAD "/packages.txt"), tests::test_context()));
    for (const std::string& line : lines_of(list))
        if (line.rfind("P\t", 0) == 0)
            names += (names.empty() ? L"" : L", ") + utf8_to_wide(line.substr(2, line.find('\t', 2) - 2));
    return names;
}

// A release-size installation (a 3.5 MB catalogue, 16 packages, 521 files) takes seconds: from the
// summary on, the progress window names the step it is in (the package copies prepared and moved by
// the package's name), with a bar and without a button, and
// it is gone before the result shows; the result with its 16 package lines fits a small screen.
TEST_F(KelvaneWindows, ReleaseSizeInstallShowsTheProgressWindowUntilTheResult)
{
    const std::wstring editor = hub_editor();
    const std::wstring project = temp / L"Project";
    copy_tree(canonical_absolute_path(utf8_to_wide(KELVANE_RELEASE_PROJECT), tests::test_context()), project);
    start(L"", release_size_exe());
    begin_install_with_found(supported_version_choice, editor, found_editor_choice);
    answer("project", project_question, project_choice);
    answer_picker("project picker", project_picker_title, project);
    answer("packages", packages_question, packages_choice);
    answer("summary", summary_question(editor, project, true, L"", release_size_package_names()), summary_choice);

    const DialogWindow progress = program->next_window(progress_window_class);
    ASSERT_NE(progress.window, nullptr);
    EXPECT_EQ(progress.caption, L"Кельвейн");
    EXPECT_EQ(progress.controls_of(L"msctls_progress32").size(), 1u) << progress.dump();
    EXPECT_EQ(progress.controls_of(L"Static").size(), 1u) << progress.dump();
    EXPECT_EQ(progress.controls_of(L"Button").size(), 0u) << progress.dump();
    const ProgramWindows::ProgressSeen seen = program->follow_progress(progress, "progress");
    EXPECT_FALSE(seen.dialog_while_shown);
    // each line is a step of the installation, none before a step shown earlier; the package copies
    // name the package in work
    const std::vector<std::wstring> steps = {L"Проверка файлов…",      L"Подготовка пакетов…",
                                             L"Создание резервной копии…", L"Замена файлов…",
                                             L"Перенос копии пакета…",    L"Проверка перенесённых пакетов…"};
    const std::wstring packages_notes = release_size_notes();
    auto not_before = steps.begin();
    std::size_t packages_named = 0;
    for (const std::wstring& line : seen.lines) {
        std::wstring step_line = line;
        for (const std::wstring& with_package : {steps[1], steps[4]}) {
            if (line.rfind(with_package + L" ", 0) != 0) continue;
            const std::wstring package = line.substr(with_package.size() + 1);
            EXPECT_NE(packages_notes.find(L"\n" + package + L" "), std::wstring::npos) << wide_to_utf8(line);
            step_line = with_package;
            if (with_package == steps[1]) ++packages_named;
        }
        const auto step = std::find(not_before, steps.end(), step_line);
        EXPECT_NE(step, steps.end()) << wide_to_utf8(line);
        if (step != steps.end()) not_before = step;
    }
    // the package copies take most of the time: that step is seen, with its packages
    EXPECT_GT(packages_named, 0u);
    // the bar goes by the bytes of the whole installation: it moves, and never back
    EXPECT_TRUE(std::is_sorted(seen.positions.begin(), seen.positions.end())) << ::testing::PrintToString(seen.positions);
    EXPECT_GT(seen.positions.empty() ? 0 : seen.positions.back(), 0) << ::testing::PrintToString(seen.positions);

    expect_install_result(DemoLayout{temp.path(), parent_path(editor), editor, project}, release_size_notes());
    expect_end(0);
    EXPECT_FALSE(IsWindow(progress.window));
}

// The restore lists the backups of the discovered editor that can be restored, newest first; its
// "Другая папка…" opens the picker in KelvaneBackups of that editor, so a backup's name alone picks
// it; KelvaneBackups itself stands for its newest backup of a finished installation.
TEST_F(KelvaneWindows, RestorePickerOpensInTheBackupsAndTakesTheNewestInstalledBackup)
{
    const std::wstring editor = hub_editor();
    const std::wstring install = L"Kelvane.exe --install --quiet --path \"" + editor + L"\"";
    ASSERT_EQ(run_process(kelvane_exe(), install), 0);
    const DemoLayout unity{temp.path(), parent_path(editor), editor, L""};
    const std::wstring first = backup_folders(unity).front();
    const std::wstring root = parent_path(first);
    const std::wstring older = root + L"\\20000101-000000-" + last_component(first).substr(16);
    ASSERT_TRUE(MoveFileW(first.c_str(), older.c_str()));
    // the second installation goes over a catalogue changed by hand: a repeated one would change nothing
    write_file(editor + L"\\Data\\Localization\\ru.po", "changed by hand\n");
    ASSERT_EQ(run_process(kelvane_exe(), install), 0);
    const std::vector<std::wstring> backups = backup_folders(unity);
    ASSERT_EQ(backups.size(), 2u);
    const std::wstring newest = backups.back();

    // the list offers both, the newest first; "Другая папка…" opens the picker
    const Question listed =
        backup_list_question({{newest, backup_contents(editor)}, {older, backup_contents(editor)}});
    start();
    answer("first", first_question, restore_choice);
    answer("backup list", listed, other_backup_choice);
    answer_picker("backup picker", backup_picker_title, last_component(older));
    answer("restore older", restore_question(older, backup_contents(editor)), exit_choice);
    expect_end(2);

    start();
    answer("first", first_question, restore_choice);
    answer("backup list", listed, other_backup_choice);
    answer_picker("backup picker", backup_picker_title, root);
    answer("undo the newest only", complete_removal_question(2, parent_path(editor)), undo_newest_choice);
    answer("restore newest", restore_question(newest, backup_contents(editor)), restore_confirm_choice);
    // the older installation is still there: its entry stays, written again
    expect_information("result", restore_result_parts(newest, backup_contents(editor), apps_entry_written_line()),
                       {1003, IDOK});
    expect_end(0);
    EXPECT_EQ(read_file(newest + L"\\status.txt"), "restored_hash_verified\n");
    EXPECT_EQ(read_file(older + L"\\status.txt"), "installed_hash_verified\n");
    EXPECT_EQ(read_file(editor + L"\\Data\\Localization\\ru.po"), "changed by hand\n");

    // the restored backup is no longer offered; the older one is, by its button
    start();
    answer("first again", first_question, restore_choice);
    answer("backup list again", backup_list_question({{older, backup_contents(editor)}}), first_listed_backup_choice);
    answer("restore older again", restore_question(older, backup_contents(editor)), exit_choice);
    expect_end(2);
}

// A file that another program holds: the progress window says that it waits and for which file;
// when the wait is over, the failure names the file as a person writes it, says that nothing was
// changed and offers "Повторить", which goes through once the other program let go.
TEST_F(KelvaneWindows, HeldFileShowsTheWaitAndOffersRetry)
{
    const std::wstring editor = hub_editor();
    const std::wstring project = temp / L"Project";
    lay_out_project(project, "m_EditorVersion: 6000.4.4f1\n");
    const std::wstring version_file = project + L"\\ProjectSettings\\ProjectVersion.txt";
    auto held = std::make_unique<HeldFile>(version_file, 0);
    start(L"--install --path \"" + editor + L"\" --project \"" + project + L"\"");
    const DialogWindow progress = program->next_window(progress_window_class);
    ASSERT_NE(progress.window, nullptr);
    const ProgramWindows::ProgressSeen seen = program->follow_progress(progress, "progress");
    EXPECT_NE(std::find(seen.lines.begin(), seen.lines.end(),
                        L"Файл занят другой программой, ожидание… ProjectVersion.txt"),
              seen.lines.end())
        << ::testing::PrintToString(seen.lines);
    const DialogWindow question = program->next("held");
    ASSERT_NE(question.window, nullptr);
    const std::vector<std::wstring> texts = question.static_texts();
    ASSERT_EQ(texts.size(), 2u) << question.dump();
    EXPECT_EQ(texts[0].rfind(L"Не удалось прочитать: " + version_file, 0), 0u) << question.dump();
    EXPECT_EQ(texts[0].find(L"\\\\?\\"), std::wstring::npos) << question.dump();
    EXPECT_EQ(texts[1], L"Ничего не изменено. Закройте программу, которая держит файл, и нажмите «Повторить».");
    EXPECT_EQ(question.buttons(), (std::vector<int>{IDRETRY, IDCANCEL})) << question.dump();
    EXPECT_EQ(question.control(IDRETRY)->text, L"Повторить");
    EXPECT_EQ(question.control(IDCANCEL)->text, L"Выход");
    expect_fits_small_screen(question);
    held.reset();
    program->press(question, IDRETRY);
    expect_install_result(DemoLayout{temp.path(), parent_path(editor), editor, project}, L"");
    expect_end(0);
}
