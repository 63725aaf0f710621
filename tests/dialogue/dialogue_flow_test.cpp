// The dialogue in process, answered by a scripted user: every box in order with its exact text
// and style, what the answers fill in, and where the dialogue ends.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "dialogue_scripts.h"
#include "dialogue_texts.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "frontend/dialogue.h"
#include "frontend/results.h"
#include "frontend/run.h"
#include "frontend/shell.h"
#include "install/demo_layout.h"
#include "install/install.h"
#include "install/restore.h"
#include "scripted_shell.h"
#include "support/forged_backup.h"
#include "support/held_files.h"
#include "support/test_support.h"
#include "unity/unity_layout.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

constexpr unsigned int information = MB_OK | MB_ICONINFORMATION;
constexpr unsigned int failure = MB_OK | MB_ICONERROR;

std::string payload_file(const std::string& name)
{
    return read_file(canonical_absolute_path(utf8_to_wide(KELVANE_SOURCE_DIR "/payload/" + name), tests::test_context()));
}

std::wstring instruction_text() { return utf8_to_wide(payload_file("instructions.txt")); }

// What a box showed, in one comparable line.
std::wstring describe(const ShownBox& box)
{
    switch (box.kind) {
    case ShownBox::message: return L"box " + std::to_wstring(box.style) + L": " + box.text;
    case ShownBox::picker:
        return L"picker: " + box.text + (box.start_folder.empty() ? L"" : L" | in " + box.start_folder);
    case ShownBox::progress: {
        std::wstring text = box.operation == ProgressOperation::install ? L"progress install" : L"progress restore";
        for (const auto& step : box.steps) text += L" | " + step;
        return text;
    }
    case ShownBox::task_dialog: break;
    }
    const TaskDialogRequest& request = box.request;
    std::wstring text = (request.information ? L"information: " : request.warning ? L"warning: " : L"task: ") +
                        request.main_instruction + L" | " + request.content;
    if (!request.expanded_information.empty()) text += L" | details: " + request.expanded_information;
    for (const auto& button : request.buttons) {
        text += L" | " + std::to_wstring(button.id) + L" " + button.text;
        if (!button.opens_folder.empty()) text += L" opens " + button.opens_folder;
    }
    return text + L" | default " + std::to_wstring(request.default_button);
}

std::vector<std::wstring> describe_all(const ScriptedShell& shell)
{
    std::vector<std::wstring> lines;
    for (const auto& box : shell.shown()) lines.push_back(without_kept_program_removal(describe(box)));
    return lines;
}

std::wstring box(unsigned int style, const std::wstring& text) { return L"box " + std::to_wstring(style) + L": " + text; }
// A question as describe() shows it.
std::wstring asked(const Question& question)
{
    std::wstring text = (question.warning ? L"warning: " : L"task: ") + question.main + L" | " + question.content;
    if (!question.details.empty()) text += L" | details: " + question.details;
    for (const auto& [id, label] : question.buttons) text += L" | " + std::to_wstring(id) + L" " + label;
    return text + L" | default " + std::to_wstring(question.default_button);
}
// A path as a JSON string, as Unity Hub writes it into its settings.
std::string json_string(const std::wstring& path)
{
    std::string text;
    for (const char c : wide_to_utf8(path)) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "\"" + text + "\"";
}

// The folders the pickers open at on the test's machine.
std::wstring documents()
{
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    return folder;
}
std::wstring picker(const std::wstring& title, const std::wstring& start_folder = L"")
{
    return L"picker: " + title + (start_folder.empty() ? L"" : L" | in " + start_folder);
}
// The information dialogs as describe() shows them.
std::wstring information_dialog(const DialogParts& parts, const std::wstring& buttons = L"")
{
    return L"information: " + parts.main + L" | " + parts.content + L" | details: " + parts.details + buttons +
           L" | default 1";
}
std::wstring instructions_dialog() { return information_dialog(instruction_parts(instruction_text())); }
std::wstring install_result_dialog(const std::wstring& backup_folder, const std::wstring& notes)
{
    return information_dialog(install_result_parts(backup_folder, notes, instruction_text()),
                              L" | 1003 " + open_backup_button_text + L" opens " + backup_folder);
}
std::wstring restore_result_dialog(const std::wstring& backup_folder, const std::wstring& contents)
{
    return information_dialog(restore_result_parts(backup_folder, contents),
                              L" | 1003 " + open_backup_button_text + L" opens " + backup_folder);
}
const std::wstring version_choice = asked(version_question);
// A step of the progress window as it counts its parts: "step 0/n | step 1/n | ... step n-1/n".
std::wstring numbered(const std::wstring& step, std::size_t parts)
{
    std::wstring text;
    for (std::size_t done = 0; done < parts; ++done)
        text += (done == 0 ? L"" : L" | ") + step + L" " + std::to_wstring(done) + L"/" + std::to_wstring(parts);
    return text;
}

// A script's answers for the scripted shell: a closed task dialog answers IDCANCEL, as
// TaskDialogIndirect does.
std::vector<Answer> answers_of(const DialogueScript& script)
{
    std::vector<Answer> answers;
    for (const DialogueStep& step : script.steps) {
        if (step.kind == DialogueStep::picker)
            answers.push_back(choose(step.folder));
        else
            answers.push_back(press(step.button == 0 ? IDCANCEL : step.button));
    }
    return answers;
}

// What a script's windows look like as describe() shows them.
std::vector<std::wstring> shown_by(const DialogueScript& script)
{
    std::vector<std::wstring> shown;
    for (const DialogueStep& step : script.steps) {
        switch (step.kind) {
        case DialogueStep::asked: shown.push_back(asked(step.question)); break;
        case DialogueStep::picker: shown.push_back(picker(step.title, step.start_folder)); break;
        }
    }
    return shown;
}

// A machine of our own: "ProgramFiles" points into a temporary folder, so that discovery finds
// exactly the editors a test lays out there.
class DialogueFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        save_variable(L"ProgramFiles", saved_program_files_);
        save_variable(L"ProgramFiles(x86)", saved_program_files_x86_);
        SetEnvironmentVariableW(L"ProgramFiles", (temp / L"Program Files").c_str());
        SetEnvironmentVariableW(L"ProgramFiles(x86)", nullptr);
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"ProgramFiles", saved_program_files_.c_str());
        if (!saved_program_files_x86_.empty())
            SetEnvironmentVariableW(L"ProgramFiles(x86)", saved_program_files_x86_.c_str());
    }

    // A Hub editor that discovery finds; returns its Editor folder.
    std::wstring hub_editor(const std::wstring& name, const std::wstring& variant)
    {
        return lay_out_editor(temp / (L"Program Files\\Unity\\Hub\\Editor\\" + name), variant);
    }
    // An editor that discovery does not find; returns the installation root.
    std::wstring other_editor(const std::wstring& root_name, const std::wstring& variant)
    {
        lay_out_editor(temp / root_name, variant);
        return temp / root_name;
    }
    std::wstring project(const std::wstring& name, const std::string& version = "6000.4.4f1")
    {
        lay_out_project(temp / name, "m_EditorVersion: " + version + "\n");
        return temp / name;
    }

    TempFolder temp;

private:
    static void save_variable(const wchar_t* name, std::wstring& value)
    {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
        value.assign(buffer, length < 32768 ? length : 0);
    }
    std::wstring saved_program_files_;
    std::wstring saved_program_files_x86_;
};

}  // namespace

TEST_F(DialogueFlow, InstructionsAtFirstQuestionShowThemAndEndWithZero)
{
    ScriptedShell shell({press(instructions_choice), press(IDOK)});
    RunOptions options;
    const DialogueResult result = run_dialogue(options);
    EXPECT_EQ(result.outcome, DialogueOutcome::end);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(describe_all(shell), (std::vector<std::wstring>{asked(first_question), instructions_dialog()}));
    EXPECT_EQ(shell.administrator_tests(), 0);
}

// Every answer that ends the dialogue before the operation: exit code 2, no further box, nothing
// on disk changed, no administrator test.
TEST_F(DialogueFlow, EveryEndingAnswerEndsWithTwo)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring project_root = project(L"Project");
    // A real backup to pick: an installation made before.
    const std::wstring backup = run_install(InstallRequest{found, L"", false, false}, tests::test_context()).backup_folder;
    const auto before = snapshot_tree(temp.path());

    const auto run = [&](const char* name, const std::vector<Answer>& answers, const std::vector<std::wstring>& shown) {
        SCOPED_TRACE(name);
        ScriptedShell shell(answers);
        RunOptions options;
        const DialogueResult result = run_dialogue(options);
        EXPECT_EQ(result.outcome, DialogueOutcome::end);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(describe_all(shell), shown);
        EXPECT_EQ(shell.answers_left(), 0u);
        EXPECT_EQ(shell.administrator_tests(), 0);
        EXPECT_EQ(snapshot_tree(temp.path()), before);
    };
    for (const DialogueScript& script :
         ending_scripts(found, project_root, backup, temp / L"Program Files\\Unity\\Hub\\Editor", documents()))
        run(script.name, answers_of(script), shown_by(script));
    // what only a script can answer: a button the question does not have
    run("unknown answer to the first question", {press(IDNO)}, {asked(first_question)});
}

TEST_F(DialogueFlow, InstallWithDiscoveredEditorDispatchesWhenElevated)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    hub_editor(L"6000.4.4f1_zzz", L"6000_4_4f1_abc123");
    ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                         press(no_project_choice), press(summary_choice)});
    RunOptions options;
    options.allow_other_version = true;  // replaced by the version choice
    const DialogueResult result = run_dialogue(options);
    EXPECT_EQ(result.outcome, DialogueOutcome::dispatch);
    EXPECT_EQ(describe_all(shell),
              (std::vector<std::wstring>{asked(first_question), version_choice,
                                         asked(found_question(L"6000.4.4f1", found)), asked(project_question),
                                         asked(summary_question(found, L"", false))}));
    EXPECT_EQ(shell.administrator_tests(), 1);
    EXPECT_EQ(options.mode, RunMode::install);
    EXPECT_EQ(options.editor_path, found);
    EXPECT_EQ(options.project_path, L"");
    EXPECT_FALSE(options.allow_other_version);
    EXPECT_FALSE(options.install_packages);
}

TEST_F(DialogueFlow, PickedEditorProjectAndPackagesRelaunchWhenNotElevated)
{
    hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring root = other_editor(L"Unity 6000 (мой)", L"6000_4_4f1");
    const std::wstring project_root = project(L"Мой проект");
    // The picker hands back a path that is not in canonical form.
    ScriptedShell shell({press(install_choice), press(supported_version_choice), press(other_folder_choice),
                         choose(root + L"\\.\\"), press(project_choice), choose(project_root + L"\\..\\Мой проект"),
                         press(packages_choice), press(summary_choice)},
                        false);
    RunOptions options;
    const DialogueResult result = run_dialogue(options);
    EXPECT_EQ(result.outcome, DialogueOutcome::relaunch);
    const std::wstring editor = root + L"\\Editor";
    const std::vector<std::wstring> shown = describe_all(shell);
    ASSERT_EQ(shown.size(), 8u);
    // the pickers open at the Hub's editor folder and at Documents
    EXPECT_EQ(shown[3], picker(editor_picker_title, temp / L"Program Files\\Unity\\Hub\\Editor"));
    EXPECT_EQ(shown[4], asked(project_question));
    EXPECT_EQ(shown[5], picker(project_picker_title, documents()));
    EXPECT_EQ(shown[6], asked(packages_question));
    EXPECT_EQ(shown[7], asked(summary_question(editor, project_root, true)));
    EXPECT_EQ(options.mode, RunMode::install);
    EXPECT_EQ(options.editor_path, editor);
    EXPECT_EQ(options.project_path, project_root);
    EXPECT_TRUE(options.install_packages);
    EXPECT_EQ(relaunch_parameters(options), L"--install --path \"" + editor + L"\" --project \"" + project_root +
                                                L"\" --packages");
}

// "Назад" at the summary goes back to the choice of the project: the user picks another project
// (or none) and sees the summary again. The packages of the command line stay as they came.
TEST_F(DialogueFlow, SummaryGoesBackToTheChoiceOfTheProject)
{
    const std::wstring editor = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring project_root = project(L"Project");
    ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                         press(project_choice), choose(project_root), press(packages_choice), press(back_choice),
                         press(no_project_choice), press(summary_choice)});
    RunOptions options;
    EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
    EXPECT_EQ(describe_all(shell),
              (std::vector<std::wstring>{asked(first_question), version_choice,
                                         asked(found_question(L"6000.4.4f1", editor)), asked(project_question),
                                         picker(project_picker_title, documents()), asked(packages_question),
                                         asked(summary_question(editor, project_root, true)), asked(project_question),
                                         asked(summary_question(editor, L"", false))}));
    EXPECT_EQ(options.project_path, L"");
    EXPECT_FALSE(options.install_packages);
    EXPECT_EQ(relaunch_parameters(options), L"--install --path \"" + editor + L"\"");
}

TEST_F(DialogueFlow, OtherVersionsNeedConsentWithNoAsDefault)
{
    // "Другие" also accepts the supported version, and still asks.
    const std::wstring supported = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring older = hub_editor(L"2022.3.1f1", L"2022_3_1f1");
    const std::wstring older_project = project(L"Old", "2022.3.1f1");
    {
        ScriptedShell shell({press(install_choice), press(other_versions_choice), press(found_editor_choice),
                             press(consent_choice), press(no_project_choice), press(summary_choice)});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        const auto shown = describe_all(shell);
        ASSERT_EQ(shown.size(), 6u);
        // discovery with consent lists the older editor first
        EXPECT_EQ(shown[2], asked(found_question(L"2022.3.1f1", older)));
        EXPECT_EQ(shown[3], asked(consent_question(L"2022.3.1f1")));
        EXPECT_EQ(options.editor_path, older);
        EXPECT_TRUE(options.allow_other_version);
    }
    {
        ScriptedShell shell({press(install_choice), press(other_versions_choice), press(other_folder_choice),
                             choose(supported), press(consent_choice), press(no_project_choice), press(summary_choice)});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        const auto shown = describe_all(shell);
        ASSERT_EQ(shown.size(), 7u);
        EXPECT_EQ(shown[4], asked(consent_question(L"6000.4.4f1")));
        EXPECT_EQ(options.editor_path, supported);
        EXPECT_TRUE(options.allow_other_version);
        EXPECT_EQ(relaunch_parameters(options), L"--install --path \"" + supported + L"\" --allow-other-version");
    }
    {
        // the project must be one of the older editor's
        ScriptedShell shell({press(install_choice), press(other_versions_choice), press(found_editor_choice),
                             press(consent_choice), press(project_choice), choose(older_project),
                             press(no_packages_choice), press(summary_choice)});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        EXPECT_EQ(options.project_path, older_project);
        EXPECT_FALSE(options.install_packages);
    }
}

TEST_F(DialogueFlow, ClosedProjectPickerMeansNoProject)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                         press(project_choice), choose(L""), press(summary_choice)});
    RunOptions options;
    options.project_path = temp / L"from the command line";
    EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
    const auto shown = describe_all(shell);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[4], picker(project_picker_title, documents()));
    EXPECT_EQ(shown[5], asked(summary_question(found, L"", false)));
    EXPECT_EQ(options.project_path, L"");
}

TEST_F(DialogueFlow, CommandLineValuesThatTheDialogueKeeps)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring root = other_editor(L"Elsewhere", L"6000_4_4f1");
    const std::wstring project_root = project(L"P");
    // "--path" and No to the found installation: no picker, the "--path" folder is used.
    // "--packages" and "--project" with No to the project question: both stay.
    ScriptedShell shell({press(install_choice), press(supported_version_choice), press(other_folder_choice),
                         press(no_project_choice), press(summary_choice)});
    RunOptions options;
    parse_command_line({L"--path", root, L"--packages", L"--project", project_root}, options);
    EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
    const auto shown = describe_all(shell);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[3], asked(project_question));
    EXPECT_EQ(shown[4], asked(summary_question(root + L"\\Editor", project_root, true)));
    EXPECT_EQ(options.editor_path, root + L"\\Editor");
    EXPECT_TRUE(options.install_packages);
}

TEST_F(DialogueFlow, NoInstallationFoundOpensThePickerAtOnce)
{
    const std::wstring root = other_editor(L"U", L"6000_4_4f1");
    ScriptedShell shell({press(install_choice), press(supported_version_choice), choose(root), press(no_project_choice),
                         press(summary_choice)});
    RunOptions options;
    EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
    const auto shown = describe_all(shell);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[2], picker(editor_picker_title));
}

TEST_F(DialogueFlow, RestoreFromPickedBackup)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring backup = run_install(InstallRequest{found, L"", false, false}, tests::test_context()).backup_folder;
    for (const bool elevated : {true, false}) {
        ScriptedShell shell({press(restore_choice), press(other_backup_choice), choose(backup + L"\\x\\.."),
                             press(restore_confirm_choice)},
                            elevated);
        RunOptions options;
        options.editor_path = temp / L"from the command line";
        EXPECT_EQ(run_dialogue(options).outcome, elevated ? DialogueOutcome::dispatch : DialogueOutcome::relaunch);
        EXPECT_EQ(describe_all(shell),
                  (std::vector<std::wstring>{asked(first_question),
                                             asked(backup_list_question({{backup, backup_contents(found)}})),
                                             picker(backup_picker_title, parent_path(backup)),
                                             asked(restore_question(backup, backup_contents(found)))}));
        EXPECT_EQ(options.mode, RunMode::restore);
        EXPECT_EQ(options.editor_path, backup);
        EXPECT_EQ(relaunch_parameters(options), L"--restore --path \"" + backup + L"\"");
    }
}

// The restore offers the backups of the discovered Unity installations that a restore takes, each
// by its date and time with what it restores: a restored backup and a rolled back one are not
// offered. "Другая папка…" opens the picker, which goes back to the list when it is closed.
TEST_F(DialogueFlow, RestoreListOffersOnlyTheBackupsThatCanBeRestored)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring project_folder = project(L"Project");
    const std::wstring older = run_install(InstallRequest{found, project_folder, false, false}, tests::test_context()).backup_folder;
    write_file(found + L"\\Data\\Localization\\ru.po", "changed by hand\n");
    const std::wstring restored = run_install(InstallRequest{found, L"", false, false}, tests::test_context()).backup_folder;
    run_restore(restored, tests::test_context());
    const std::wstring root = parent_path(older);
    write_file(root + L"\\29991231-235959-{00000000-0000-0000-0000-000000000001}\\status.txt",
               "rolled_back_hash_verified\n");
    const auto before = snapshot_tree(temp.path());
    const std::wstring list = asked(backup_list_question({{older, backup_contents(found, project_folder)}}));
    {
        ScriptedShell shell({press(restore_choice), press(first_listed_backup_choice), press(restore_confirm_choice)});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        EXPECT_EQ(describe_all(shell),
                  (std::vector<std::wstring>{asked(first_question), list,
                                             asked(restore_question(older, backup_contents(found, project_folder)))}));
        EXPECT_EQ(options.mode, RunMode::restore);
        EXPECT_EQ(options.editor_path, older);
    }
    {
        ScriptedShell shell({press(restore_choice), press(other_backup_choice), choose(L""), press(IDCANCEL)});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).exit_code, 2);
        EXPECT_EQ(describe_all(shell),
                  (std::vector<std::wstring>{asked(first_question), list, picker(backup_picker_title, root), list}));
    }
    EXPECT_EQ(snapshot_tree(temp.path()), before);
}

// A backup that a user planted beside the real one (its manifest naming the project) and that
// others may write is refused by the elevated dialogue before the confirmation when it is picked
// itself, with the refusal and the choice again, and passed over when the Unity folder is picked:
// the dialogue then offers the real backup. No byte changes, in the project or anywhere.
TEST_F(DialogueFlow, PlantedBackupIsRefusedBeforeTheConfirmation)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring project_folder = project(L"Project");
    const std::wstring backup = run_install(InstallRequest{found, project_folder, false, false}, tests::test_context()).backup_folder;
    for (const bool script_existed : {true, false}) {
        SCOPED_TRACE(script_existed ? "script existed" : "script added");
        const std::wstring forged = forge_backup_beside(backup, script_existed);
        make_world_writable(forged);
        const auto before = snapshot_tree(temp.path());
        {
            // the planted backup is not in the list; picked in the picker, it is refused
            ScriptedShell shell({press(restore_choice), press(other_backup_choice), choose(forged), press(IDCANCEL)});
            RunOptions options;
            EXPECT_EQ(run_dialogue(options).exit_code, 2);
            ASSERT_EQ(shell.shown().size(), 4u);
            EXPECT_EQ(describe(shell.shown()[1]), asked(backup_list_question({{backup, backup_contents(found, project_folder)}})));
            EXPECT_EQ(describe(shell.shown()[3]),
                      asked(refused_folder_question(
                          forged, messages::backup_untrusted + forged + messages::backup_writable_by_others +
                                      L"Everyone (S-1-1-0) — " + forged + messages::backup_untrusted_remedy)));
            EXPECT_EQ(snapshot_tree(temp.path()), before);
        }
        {
            // the Unity folder picked: its newest backup that the administrators' root may hold
            ScriptedShell shell(
                {press(restore_choice), press(other_backup_choice), choose(parent_path(found)), press(restore_confirm_choice)});
            RunOptions options;
            EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
            // restored as "--restore --path <Unity folder>" restores it
            EXPECT_EQ(options.editor_path, parent_path(found));
            EXPECT_EQ(backup_folder_to_restore(options.editor_path, tests::test_context()), backup);
            EXPECT_EQ(snapshot_tree(temp.path()), before);
        }
        remove_tree(forged);
    }
}

// A chosen folder that does not validate is named with what was wrong, and the user chooses again
// (or leaves with "Выход", code 2); nothing changes. A question that cannot be shown fails the run.
TEST_F(DialogueFlow, RefusedChoicesNameTheFolderAndOfferTheChoiceAgain)
{
    Folders folders(tests::test_context());
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring hub = temp / L"Program Files\\Unity\\Hub\\Editor";
    const std::wstring other_project = project(L"Other", "2022.3.1f1");
    const std::wstring good_project = project(L"Project");
    const std::wstring empty = temp / L"Empty";
    make_folder(empty);
    make_folder(temp / L"Not a backup");
    const std::wstring backup = run_install(InstallRequest{found, L"", false, false}, tests::test_context()).backup_folder;
    const auto before = snapshot_tree(temp.path());
    const std::vector<Answer> to_editor_picker = {press(install_choice), press(supported_version_choice),
                                                  press(other_folder_choice)};
    const std::vector<std::wstring> shown_to_editor_picker = {
        asked(first_question), version_choice, asked(found_question(L"6000.4.4f1", found)), picker(editor_picker_title, hub)};
    const std::vector<Answer> to_project_picker = {press(install_choice), press(supported_version_choice),
                                                   press(found_editor_choice), press(project_choice)};
    const std::vector<std::wstring> shown_to_project_picker = {
        asked(first_question), version_choice, asked(found_question(L"6000.4.4f1", found)), asked(project_question),
        picker(project_picker_title, documents())};
    const auto plus = [](auto first, const auto& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        std::vector<std::wstring> shown;  // what comes before the refusal
        std::wstring folder;
        std::wstring why;
        std::vector<Answer> again;  // the choice again, up to the end
        std::vector<std::wstring> shown_again;
        DialogueOutcome outcome;
    };
    const std::wstring backup_list = asked(backup_list_question({{backup, backup_contents(found)}}));
    const std::wstring not_a_backup =
        readable_paths(failure_text([&] { read_manifest(folders, temp / L"Not a backup"); }));
    ASSERT_NE(not_a_backup, L"");
    const std::vector<Case> cases = {
        {"not an editor folder", plus(to_editor_picker, std::vector<Answer>{choose(empty)}), shown_to_editor_picker, empty,
         messages::not_a_unity_folder, {choose(found), press(no_project_choice), press(summary_choice)},
         {picker(editor_picker_title, hub), asked(project_question), asked(summary_question(found, L"", false))},
         DialogueOutcome::dispatch},
        {"not an editor folder after consent",
         {press(install_choice), press(other_versions_choice), press(other_folder_choice), choose(empty)},
         {asked(first_question), version_choice, asked(found_question(L"6000.4.4f1", found)),
          picker(editor_picker_title, hub)},
         empty, messages::not_a_unity_folder, {choose(L"")}, {picker(editor_picker_title, hub)}, DialogueOutcome::end},
        {"not a project", plus(to_project_picker, std::vector<Answer>{choose(empty)}), shown_to_project_picker, empty,
         messages::not_a_project, {choose(good_project), press(no_packages_choice), press(summary_choice)},
         {picker(project_picker_title, documents()), asked(packages_question),
          asked(summary_question(found, good_project, false))},
         DialogueOutcome::dispatch},
        {"project of another version", plus(to_project_picker, std::vector<Answer>{choose(other_project)}),
         shown_to_project_picker, other_project, std::wstring(messages::project_version_mismatch) + L"6000.4.4f1",
         {choose(L""), press(summary_choice)},
         {picker(project_picker_title, documents()), asked(summary_question(found, L"", false))},
         DialogueOutcome::dispatch},
        {"not a backup folder", {press(restore_choice), press(other_backup_choice), choose(temp / L"Not a backup")},
         {asked(first_question), backup_list, picker(backup_picker_title, parent_path(backup))}, temp / L"Not a backup",
         not_a_backup, {press(first_listed_backup_choice), press(restore_confirm_choice)},
         {backup_list, asked(restore_question(backup, backup_contents(found)))}, DialogueOutcome::dispatch},
    };
    for (const auto& c : cases) {
        for (const bool again : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (again ? ", chosen again" : ", left"));
            const Question refusal = refused_folder_question(c.folder, c.why);
            ScriptedShell shell(plus(c.answers, again ? plus(std::vector<Answer>{press(choose_again_choice)}, c.again)
                                                      : std::vector<Answer>{press(IDCANCEL)}));
            RunOptions options;
            const DialogueResult result = run_dialogue(options);
            EXPECT_EQ(result.outcome, again ? c.outcome : DialogueOutcome::end);
            if (result.outcome == DialogueOutcome::end) EXPECT_EQ(result.exit_code, 2);
            EXPECT_EQ(describe_all(shell), plus(plus(c.shown, std::vector<std::wstring>{asked(refusal)}),
                                                again ? c.shown_again : std::vector<std::wstring>{}));
            EXPECT_EQ(shell.answers_left(), 0u);
            EXPECT_EQ(snapshot_tree(temp.path()), before);
        }
    }
    // a question that cannot be shown is a failure of the run
    for (const auto& [answers, message] : std::vector<std::pair<std::vector<Answer>, std::wstring>>{
             {{press(install_choice), fail_task_dialog()}, messages::version_choice_failed},
             {{fail_task_dialog()}, messages::question_failed}}) {
        ScriptedShell shell(answers);
        RunOptions options;
        EXPECT_EQ(failure_text([&] { run_dialogue(options); }), message);
        EXPECT_EQ(shell.answers_left(), 0u);
    }
}

// The whole run around the dialogue: exit codes, boxes at the end and the report.
TEST_F(DialogueFlow, RunWithoutModeEndsAsTheDialogueSays)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring report = temp / L"reports\\r.txt";
    {
        // the instructions at the first question: code 0 and no report even with "--report".
        ScriptedShell shell({press(instructions_choice), press(IDOK)});
        EXPECT_EQ(run_program({L"--report", report}), 0);
        EXPECT_FALSE(exists(report));
    }
    {
        // a user's ending: code 2, no report
        ScriptedShell shell({press(install_choice), press(IDCANCEL)});
        EXPECT_EQ(run_program({L"--report", report}), 2);
        EXPECT_FALSE(exists(report));
    }
    {
        // relaunch: the child's code, no boxes and no report of the parent, no "--report" for the child
        ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                             press(no_project_choice), press(summary_choice)},
                            false, 37);
        EXPECT_EQ(run_program({L"--report", report}), 37);
        EXPECT_EQ(shell.relaunches(), std::vector<std::wstring>{L"--install --path \"" + found + L"\""});
        EXPECT_EQ(shell.shown().size(), 5u);
        EXPECT_FALSE(exists(report));
    }
    {
        // "--quiet" without an operation: no dialogue at all (it would wait for an answer), code 1,
        // the report
        ScriptedShell shell({});
        EXPECT_EQ(run_program({L"--report", report, L"--quiet"}), 1);
        EXPECT_TRUE(shell.shown().empty());
        EXPECT_EQ(read_file(report), "exit_code=1\n" + wide_to_utf8(messages::quiet_without_operation) + "\n");
        ASSERT_TRUE(DeleteFileW(report.c_str()));
    }
    {
        // a refused folder: named with what was wrong; "Выход" there ends with code 2, no report
        ScriptedShell shell({press(install_choice), press(supported_version_choice), press(other_folder_choice),
                             choose(temp.path()), press(IDCANCEL)});
        EXPECT_EQ(run_program({L"--report", report}), 2);
        EXPECT_EQ(describe(shell.shown().back()),
                  asked(refused_folder_question(temp.path(), messages::not_a_unity_folder)));
        EXPECT_FALSE(exists(report));
    }
    {
        // dispatched in this process: the progress window, the result with the instructions in its
        // details, then the report
        ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                             press(no_project_choice), press(summary_choice), press(IDOK)});
        EXPECT_EQ(run_program({L"--report", report}), 0);
        const auto shown = describe_all(shell);
        ASSERT_EQ(shown.size(), 7u);
        EXPECT_EQ(shown[5], L"progress install | Проверка файлов… 0/0 | Создание резервной копии… 0/0 | " +
                                numbered(L"Замена файлов…", 2));
        ASSERT_EQ(shell.shown()[6].request.buttons.size(), 1u);
        const std::wstring backup = shell.shown()[6].request.buttons[0].opens_folder;
        EXPECT_EQ(parent_path(backup), parent_path(found) + L"\\KelvaneBackups");
        EXPECT_EQ(shown[6], install_result_dialog(backup, L""));
        EXPECT_EQ(read_file(report),
                  "exit_code=0\n" + wide_to_utf8(install_result_start + backup + L"\n\n" + install_advice + L"\n" +
                                                apps_entry_written_line()) +
                      "\n");
        EXPECT_EQ(read_file(parent_path(found) + L"\\Editor\\Data\\Localization\\ru.po"),
                  payload_file("ru.po"));
    }
}

// On a thread without COM the shell cannot create the picker: the one failure the picker reports.
TEST(ShellServices, PickerThatCannotBeCreatedFails)
{
    std::wstring failure_message;
    std::thread without_com([&] { failure_message = failure_text([] { real_shell_calls().pick_folder(L"Папка", L""); }); });
    without_com.join();
    EXPECT_EQ(failure_message, messages::folder_picker_failed);
}

// "--packages" and No to the project question: the summary promises the packages, and the
// installation refuses them without a project.
TEST_F(DialogueFlow, PackagesWithoutProjectFailAfterTheSummary)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const auto before = snapshot_tree(temp.path());
    ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                         press(no_project_choice), press(summary_choice), press(IDOK)});
    EXPECT_EQ(run_program({L"--packages"}), 1);
    const auto shown = describe_all(shell);
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[4], asked(summary_question(found, L"", true)));
    // the error box comes after the progress window is gone
    EXPECT_EQ(shown[5], L"progress install | Проверка файлов… 0/0");
    EXPECT_EQ(shown[6], box(failure, messages::packages_need_project));
    EXPECT_EQ(snapshot_tree(temp.path()), before);
}

// A command-line installation or restore without "--quiet" runs under the progress window, which
// receives every step; with "--quiet" there is no window. The result's button opens the backup
// folder and leaves the result open.
TEST_F(DialogueFlow, CommandLineRunsShowTheProgressWindowUnlessQuiet)
{
    const DemoLayout demo = lay_out_demo(temp / L"demo");
    const std::vector<std::wstring> install = {L"--install", L"--packages", L"--path", demo.unity_root, L"--project",
                                               demo.project_folder};
    {
        ScriptedShell shell({press(1003), press(IDOK)});
        EXPECT_EQ(run_program(install), 0);
        const std::vector<std::wstring> backups = backup_folders(demo);
        ASSERT_EQ(backups.size(), 1u) << ::testing::PrintToString(describe_all(shell));
        EXPECT_EQ(describe_all(shell),
                  (std::vector<std::wstring>{L"progress install | Проверка файлов… 0/0 | Подготовка пакетов… com.unity.burst 0/1 | "
                                             L"Создание резервной копии… 0/0 | " + numbered(L"Замена файлов…", 6) +
                                                 L" | Перенос копии пакета… com.unity.burst 0/1 | "
                                                 L"Проверка перенесённых пакетов… 0/0",
                                             install_result_dialog(backups[0], demo_notes)}));
        EXPECT_EQ(shell.opened_folders(), backups);
        EXPECT_EQ(shell.answers_left(), 0u);
    }
    {
        // the restore's result names the backup by its date and time and what it restored
        ScriptedShell shell({press(1003), press(IDOK)});
        EXPECT_EQ(run_program({L"--restore", L"--path", demo.unity_root}), 0);
        const std::vector<std::wstring> backups = backup_folders(demo);
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(describe_all(shell),
                  (std::vector<std::wstring>{
                      L"progress restore | Проверка файлов… 0/0 | Перенос копии пакета… com.unity.burst 0/1 | "
                      L"Проверка перенесённых пакетов… 0/0 | " + numbered(L"Восстановление файлов…", 6),
                      restore_result_dialog(backups[0], backup_contents(demo.editor_folder, demo.project_folder,
                                                                        L"com.unity.burst"))}));
        EXPECT_EQ(shell.opened_folders(), backups);
    }
    {
        ScriptedShell shell({});
        std::vector<std::wstring> quiet = install;
        quiet.push_back(L"--quiet");
        EXPECT_EQ(run_program(quiet), 0);
        EXPECT_EQ(run_program({L"--restore", L"--quiet", L"--path", demo.unity_root}), 0);
        EXPECT_EQ(describe_all(shell), std::vector<std::wstring>{});
    }
    // the second restore took the second installation's backup, the newest installed one
    const std::vector<std::wstring> backups = backup_folders(demo);
    ASSERT_EQ(backups.size(), 2u);
    for (const std::wstring& backup : backups) EXPECT_EQ(read_file(backup + L"\\status.txt"), "restored_hash_verified\n");
    {
        // an uninstall names the steps of its undo as a restore does
        ScriptedShell quiet_install({});
        std::vector<std::wstring> quiet = install;
        quiet.push_back(L"--quiet");
        ASSERT_EQ(run_program(quiet), 0);
        ScriptedShell shell({press(IDOK)});
        EXPECT_EQ(run_program({L"--uninstall", L"--path", demo.unity_root}), 0);
        ASSERT_EQ(shell.shown().size(), 2u);
        EXPECT_EQ(describe(shell.shown()[0]),
                  L"progress restore | Проверка файлов… 0/0 | Перенос копии пакета… com.unity.burst 0/1 | "
                  L"Проверка перенесённых пакетов… 0/0 | " + numbered(L"Восстановление файлов…", 6));
    }
}

// The backup picker opens in the KelvaneBackups folder of the first discovered editor that has
// one; a KelvaneBackups folder or a Unity folder picked there stands for its newest installed
// backup, which the confirmation names; the elevated copy is given the Unity folder, which it
// restores as "--restore --path <Unity folder>" does.
TEST_F(DialogueFlow, RestoreTakesTheNewestInstalledBackupOfAPickedFolder)
{
    hub_editor(L"6000.4.4f1", L"6000_4_4f1");  // discovered first, without backups
    const std::wstring editor = hub_editor(L"6000.4.4f1_zzz", L"6000_4_4f1_abc123");
    const std::wstring first = run_install(InstallRequest{editor, L"", false, false}, tests::test_context()).backup_folder;
    const std::wstring root = parent_path(first);
    const std::wstring older = root + L"\\20000101-000000-" + last_component(first).substr(16);
    ASSERT_TRUE(MoveFileW(first.c_str(), older.c_str()));
    write_file(root + L"\\29991231-235959-{00000000-0000-0000-0000-000000000001}\\status.txt",
               "rolled_back_hash_verified\n");
    // one finished installation: the newest is restored
    ScriptedShell single({press(restore_choice), press(other_backup_choice), choose(root), press(restore_confirm_choice)},
                         false);
    RunOptions single_options;
    EXPECT_EQ(run_dialogue(single_options).outcome, DialogueOutcome::relaunch);
    EXPECT_EQ(describe_all(single),
              (std::vector<std::wstring>{asked(first_question), asked(backup_list_question({{older, backup_contents(editor)}})),
                                         picker(backup_picker_title, root),
                                         asked(restore_question(older, backup_contents(editor)))}));

    // a second finished installation, over a catalogue changed by hand
    write_file(editor + L"\\Data\\Localization\\ru.po", "changed by hand\n");
    const std::wstring newest = run_install(InstallRequest{editor, L"", false, false}, tests::test_context()).backup_folder;
    const auto before = snapshot_tree(temp.path());
    const std::wstring removal = asked(complete_removal_question(2, parent_path(editor)));
    // the list offers both finished installations, the newest first
    const std::wstring listed =
        asked(backup_list_question({{newest, backup_contents(editor)}, {older, backup_contents(editor)}}));
    for (const std::wstring& picked : {root, parent_path(editor), editor}) {
        SCOPED_TRACE(wide_to_utf8(picked));
        // only the newest installation is undone
        ScriptedShell shell(
            {press(restore_choice), press(other_backup_choice), choose(picked), press(undo_newest_choice),
             press(restore_confirm_choice)},
            false);
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::relaunch);
        EXPECT_EQ(describe_all(shell),
                  (std::vector<std::wstring>{asked(first_question), listed, picker(backup_picker_title, root), removal,
                                             asked(restore_question(newest, backup_contents(editor)))}));
        EXPECT_EQ(relaunch_parameters(options), L"--restore --path \"" + parent_path(editor) + L"\"");
    }
    // the translation removed completely, as --uninstall does
    ScriptedShell complete(
        {press(restore_choice), press(other_backup_choice), choose(parent_path(editor)), press(complete_removal_choice)},
        false);
    RunOptions complete_options;
    EXPECT_EQ(run_dialogue(complete_options).outcome, DialogueOutcome::relaunch);
    EXPECT_EQ(describe_all(complete),
              (std::vector<std::wstring>{asked(first_question), listed, picker(backup_picker_title, root), removal}));
    EXPECT_EQ(relaunch_parameters(complete_options), L"--uninstall --path \"" + editor + L"\"");
    // "Выход" ends the dialogue; one backup picked by its own folder is restored without the question
    ScriptedShell cancelled({press(restore_choice), press(other_backup_choice), choose(editor), press(IDCANCEL)}, false);
    RunOptions cancelled_options;
    EXPECT_EQ(run_dialogue(cancelled_options).exit_code, 2);
    ScriptedShell own_folder({press(restore_choice), press(other_backup_choice), choose(older), press(restore_confirm_choice)},
                             false);
    RunOptions own_options;
    EXPECT_EQ(run_dialogue(own_options).outcome, DialogueOutcome::relaunch);
    EXPECT_EQ(relaunch_parameters(own_options), L"--restore --path \"" + older + L"\"");
    EXPECT_EQ(snapshot_tree(temp.path()), before);

    // no finished installation in the picked KelvaneBackups: named, and the picker again
    write_file(newest + L"\\status.txt", "restored_hash_verified\n");
    write_file(older + L"\\status.txt", "rollback_incomplete\n");
    ScriptedShell shell({press(restore_choice), choose(root), press(IDCANCEL)});
    RunOptions options;
    EXPECT_EQ(run_dialogue(options).exit_code, 2);
    EXPECT_EQ(shell.answers_left(), 0u);
    EXPECT_EQ(describe_all(shell),
              (std::vector<std::wstring>{asked(first_question), picker(backup_picker_title, root),
                                         asked(refused_folder_question(root, messages::no_installed_backup + root))}));
}

// The dialogue run elevated with these answers to its end (exit code 0, every answer used): the
// result it showed last, as describe() gives it.
namespace {
std::wstring dialogue_result(std::vector<Answer> answers)
{
    ScriptedShell shell(std::move(answers));
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(shell.answers_left(), 0u);
    return shell.shown().empty() ? std::wstring() : describe(shell.shown().back());
}
}  // namespace

// A restore by a picked Unity folder first finishes what an interrupted installation of it left (a
// backup folder without its status, here without its manifest: removed), as "--restore --path
// <Unity folder>" does, then undoes the newest finished one; its result names the interrupted one.
TEST_F(DialogueFlow, RestoreOfAPickedUnityFolderFinishesItsInterruptedInstallation)
{
    const std::wstring editor = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring finished = run_install(InstallRequest{editor, L"", false, false}, tests::test_context()).backup_folder;
    // an installation ended while it wrote its saved copies, before its manifest
    const std::wstring interrupted = parent_path(finished) + L"\\29991231-235959-{00000000-0000-0000-0000-000000000002}";
    write_file(interrupted + L"\\0.original", "a saved copy\n");
    const std::wstring result = dialogue_result({press(restore_choice), press(other_backup_choice), choose(parent_path(editor)),
                                                 press(restore_confirm_choice), press(IDOK)});
    EXPECT_NE(result.find(std::wstring(messages::interrupted_removed) + interrupted), std::wstring::npos)
        << wide_to_utf8(result);
    EXPECT_NE(result.find(finished), std::wstring::npos) << wide_to_utf8(result);
    EXPECT_FALSE(exists(interrupted));
    EXPECT_EQ(read_file(finished + L"\\status.txt"), "restored_hash_verified\n");
    EXPECT_FALSE(exists(editor + L"\\Data\\Localization\\ru.po"));
}

// A picked Unity folder whose only backups are of interrupted installations: the dialogue asks to
// finish them, names each, and the restore by that folder finishes them (elevated here, or by the
// elevated copy it starts); its result names each.
TEST_F(DialogueFlow, RestoreOfAPickedUnityFolderWithOnlyAnInterruptedInstallationFinishesIt)
{
    const std::wstring editor = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring root = parent_path(editor) + L"\\KelvaneBackups";
    const std::wstring interrupted = root + L"\\29991231-235959-{00000000-0000-0000-0000-000000000003}";
    write_file(interrupted + L"\\0.original", "a saved copy\n");
    const std::wstring asked_to_finish =
        asked(question(L"Завершить прерванную установку перевода?",
                       L"Установка перевода в эту папку Unity была прервана. Кельвейн отменит то, что она успела "
                       L"изменить, а папку установки, которая ещё ничего не изменила, удалит:\n" +
                           interrupted + L"\n\nПеред операцией сохраните работу и закройте Unity.",
                       {{restore_confirm_choice, L"Завершить"}}));
    for (const std::wstring& picked : {parent_path(editor), root}) {
        SCOPED_TRACE(wide_to_utf8(picked));
        ScriptedShell relaunched({press(restore_choice), choose(picked), press(restore_confirm_choice)}, false);
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::relaunch);
        EXPECT_EQ(describe_all(relaunched),
                  (std::vector<std::wstring>{asked(first_question), picker(backup_picker_title, root), asked_to_finish}));
        EXPECT_EQ(relaunch_parameters(options), L"--restore --path \"" + parent_path(editor) + L"\"");
    }
    ASSERT_TRUE(exists(interrupted));
    const std::wstring result =
        dialogue_result({press(restore_choice), choose(parent_path(editor)), press(restore_confirm_choice), press(IDOK)});
    EXPECT_NE(result.find(std::wstring(messages::interrupted_removed) + interrupted), std::wstring::npos)
        << wide_to_utf8(result);
    EXPECT_FALSE(exists(interrupted));
}

// While the Unity Editor has the chosen project open (it holds Temp\UnityLockfile), the dialogue
// asks to close it before the final confirmation, again after each Retry while it stays open;
// Cancel ends the dialogue with 2. The restore asks the same for the project of its backup.
TEST_F(DialogueFlow, ProjectOpenInUnityIsClosedBeforeTheConfirmation)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring project_root = project(L"Project");
    const std::wstring lock_file = project_root + L"\\Temp\\UnityLockfile";
    write_file(lock_file, "");
    const std::wstring backup = run_install(InstallRequest{found, project_root, false, false}, tests::test_context()).backup_folder;
    std::optional<HeldFile> unity;
    const auto close_unity = [&] { unity.reset(); };
    const std::wstring unity_box = asked(unity_open_question(project_root));
    const std::vector<Answer> install_start = {press(install_choice),      press(supported_version_choice),
                                               press(found_editor_choice), press(project_choice),
                                               choose(project_root),       press(no_packages_choice)};
    const std::vector<std::wstring> install_boxes = {
        asked(first_question),          version_choice, asked(found_question(L"6000.4.4f1", found)),
        asked(project_question),        picker(project_picker_title, documents()), asked(packages_question)};
    const std::vector<std::wstring> restore_boxes = {
        asked(first_question), asked(backup_list_question({{backup, backup_contents(found, project_root)}}))};
    const std::wstring restore_box = asked(restore_question(backup, backup_contents(found, project_root)));
    const auto plus = [](std::vector<std::wstring> first, const std::vector<std::wstring>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        int exit_code;  // -1: goes on to the operation
        std::vector<std::wstring> shown;
    };
    std::vector<Case> cases = {
        {"install: retried while open, then cancelled", install_start, 2,
         plus(install_boxes, {unity_box, unity_box})},
        {"install: retried once closed", install_start, -1,
         plus(install_boxes, {unity_box, unity_box, asked(summary_question(found, project_root, false))})},
        {"restore: cancelled", {press(restore_choice), press(first_listed_backup_choice)}, 2, plus(restore_boxes, {unity_box})},
        {"restore: retried once closed", {press(restore_choice), press(first_listed_backup_choice)}, -1,
         plus(restore_boxes, {unity_box, restore_box})},
    };
    cases[0].answers.insert(cases[0].answers.end(), {press(IDRETRY), press(IDCANCEL)});
    cases[1].answers.insert(cases[1].answers.end(),
                            {press(IDRETRY), press_after(close_unity, IDRETRY), press(summary_choice)});
    cases[2].answers.push_back(press(IDCANCEL));
    cases[3].answers.insert(cases[3].answers.end(), {press_after(close_unity, IDRETRY), press(restore_confirm_choice)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unity.emplace(lock_file, FILE_SHARE_READ);
        ScriptedShell shell(c.answers);
        RunOptions options;
        const DialogueResult result = run_dialogue(options);
        EXPECT_EQ(result.outcome, c.exit_code < 0 ? DialogueOutcome::dispatch : DialogueOutcome::end);
        if (c.exit_code >= 0) {
            EXPECT_EQ(result.exit_code, c.exit_code);
        }
        EXPECT_EQ(describe_all(shell), c.shown);
        EXPECT_EQ(shell.answers_left(), 0u);
    }
}

// An editor of another version after "Unity 6000.4.4f1" is no dead end: the user picks another
// folder, goes on as "Другие" (with its consent), or leaves.
TEST_F(DialogueFlow, EditorOfAnotherVersionReturnsToTheChoiceOfTheEditor)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring older = other_editor(L"Old", L"2022_3_1f1");
    const std::wstring hub = temp / L"Program Files\\Unity\\Hub\\Editor";
    const std::vector<Answer> start = {press(install_choice), press(supported_version_choice),
                                       press(other_folder_choice), choose(older)};
    const std::vector<std::wstring> shown_first = {asked(first_question), version_choice,
                                                   asked(found_question(L"6000.4.4f1", found)),
                                                   picker(editor_picker_title, hub),
                                                   asked(other_version_question(L"2022.3.1f1"))};
    const auto plus = [](std::vector<std::wstring> first, const std::vector<std::wstring>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const auto plus_answers = [](std::vector<Answer> first, const std::vector<Answer>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const auto before = snapshot_tree(temp.path());
    {
        SCOPED_TRACE("another folder");
        ScriptedShell shell(plus_answers(start, {press(other_version_folder_choice), choose(found),
                                                 press(no_project_choice), press(summary_choice)}));
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        EXPECT_EQ(describe_all(shell), plus(shown_first, {picker(editor_picker_title, hub), asked(project_question),
                                                          asked(summary_question(found, L"", false))}));
        EXPECT_EQ(options.editor_path, found);
        EXPECT_FALSE(options.allow_other_version);
    }
    {
        SCOPED_TRACE("on as Другие");
        ScriptedShell shell(plus_answers(start, {press(as_other_version_choice), press(consent_choice),
                                                 press(no_project_choice), press(summary_choice)}));
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        EXPECT_EQ(describe_all(shell),
                  plus(shown_first, {asked(consent_question(L"2022.3.1f1")), asked(project_question),
                                     asked(summary_question(older + L"\\Editor", L"", false))}));
        EXPECT_EQ(options.editor_path, older + L"\\Editor");
        EXPECT_TRUE(options.allow_other_version);
        EXPECT_EQ(relaunch_parameters(options), L"--install --path \"" + older + L"\\Editor\" --allow-other-version");
    }
    {
        SCOPED_TRACE("left");
        ScriptedShell shell(plus_answers(start, {press(IDCANCEL)}));
        RunOptions options;
        const DialogueResult result = run_dialogue(options);
        EXPECT_EQ(result.outcome, DialogueOutcome::end);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(describe_all(shell), shown_first);
    }
    EXPECT_EQ(snapshot_tree(temp.path()), before);
}

// Unity Hub's settings: the editor picker opens at the Hub's custom install location, and the
// projects the Hub lists for the editor's version are offered before the picker.
TEST_F(DialogueFlow, PickersOpenWhereUnityHubKeepsEditorsAndProjects)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring first = project(L"Первый");
    const std::wstring second = project(L"Second");
    const std::wstring old_project = project(L"Old", "2022.3.1f1");
    make_folder(temp / L"Editors");
    const std::wstring app_data = temp / L"AppData";
    const auto json_text = json_string;
    write_file(app_data + L"\\UnityHub\\secondaryInstallPath.json", json_text(temp / L"Editors"));
    write_file(app_data + L"\\UnityHub\\projects-v1.json",
               "{\"schema_version\":\"v1\",\"data\":{"
               "\"a\":{\"title\":\"Первый\",\"path\":" + json_text(first) + ",\"version\":\"6000.4.4f1\"},"
               "\"b\":{\"title\":\"Old\",\"path\":" + json_text(old_project) + ",\"version\":\"2022.3.1f1\"},"
               "\"c\":{\"title\":\"Gone\",\"path\":" + json_text(temp / L"Gone") + ",\"version\":\"6000.4.4f1\"},"
               "\"d\":{\"title\":\"Second\",\"path\":" + json_text(second) + ",\"version\":\"6000.4.4f1\"}}}");
    wchar_t saved[32768];
    const DWORD saved_length = GetEnvironmentVariableW(L"APPDATA", saved, 32768);
    SetEnvironmentVariableW(L"APPDATA", app_data.c_str());
    const Question listed = hub_projects_question(L"6000.4.4f1", {first, second});
    {
        ScriptedShell shell({press(install_choice), press(supported_version_choice), press(other_folder_choice),
                             choose(L"")});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).exit_code, 2);
        EXPECT_EQ(describe_all(shell).back(), picker(editor_picker_title, temp / L"Editors"));
    }
    {
        ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                             press(project_choice), press(first_hub_project_choice + 1), press(no_packages_choice),
                             press(summary_choice)});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        const auto shown = describe_all(shell);
        ASSERT_EQ(shown.size(), 7u);
        EXPECT_EQ(shown[4], asked(listed));
        EXPECT_EQ(options.project_path, second);
    }
    {
        ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                             press(project_choice), press(other_project_choice), choose(first),
                             press(no_packages_choice), press(summary_choice)});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        const auto shown = describe_all(shell);
        ASSERT_EQ(shown.size(), 8u);
        EXPECT_EQ(shown[5], picker(project_picker_title, documents()));
        EXPECT_EQ(options.project_path, first);
    }
    {
        // "Без проекта" in the list: no project, no packages question
        ScriptedShell shell({press(install_choice), press(supported_version_choice), press(found_editor_choice),
                             press(project_choice), press(no_project_choice), press(summary_choice)});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).outcome, DialogueOutcome::dispatch);
        EXPECT_EQ(options.project_path, L"");
        EXPECT_EQ(shell.answers_left(), 0u);
    }
    SetEnvironmentVariableW(L"APPDATA", saved_length > 0 && saved_length < 32768 ? saved : nullptr);
}

// The instruction file keeps its lines; the windows join the lines a paragraph was only wrapped in.
TEST(ResultTexts, WrappedLinesAreJoinedForTheWindow)
{
    struct Case {
        const wchar_t* file;
        const wchar_t* window;
    };
    const Case cases[] = {
        {L"Перед любыми изменениями\nКельвейн создаёт папку.", L"Перед любыми изменениями Кельвейн создаёт папку."},
        {L"Заголовок:\nпервая строка\nвторая", L"Заголовок:\nпервая строка вторая"},
        {L"Шаги:\n1. Один\n2. Два\n   продолжение", L"Шаги:\n1. Один\n2. Два продолжение"},
        {L"- пункт;\n  он длинный\n- второй", L"- пункт; он длинный\n- второй"},
        {L"- пункт\n  конец.\nНовая строка", L"- пункт конец.\nНовая строка"},
        {L"Команда:\n   Kelvane.exe --restore\nПосле команды", L"Команда:\n   Kelvane.exe --restore\nПосле команды"},
        {L"Абзац один\n\nАбзац\nдва\n", L"Абзац один\n\nАбзац два\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(join_wrapped_lines(c.file), c.window) << wide_to_utf8(c.file);
}

TEST(ResultTexts, BackupDateComesFromTheFolderName)
{
    EXPECT_EQ(backup_date_text(L"C:\\U\\KelvaneBackups\\20261231-160644-{00000000-0000-0000-0000-000000000001}"),
              L"2026-12-31 16:06:44");
    EXPECT_EQ(backup_date_text(L"C:\\U\\KelvaneBackups\\Моя копия"), L"Моя копия");
}

TEST(ResultTexts, PathsInAFailureAreShownAsPeopleWriteThem)
{
    EXPECT_EQ(readable_paths(L"Не удалось прочитать: \\\\?\\C:\\U\\a.cs\nКод ошибки Windows: 32"),
              L"Не удалось прочитать: C:\\U\\a.cs\nКод ошибки Windows: 32");
    EXPECT_EQ(readable_paths(L"из \\\\?\\UNC\\server\\share\\x в \\\\?\\D:\\y"), L"из \\\\server\\share\\x в D:\\y");
    EXPECT_EQ(readable_paths(L"C:\\plain \\\\server\\share"), L"C:\\plain \\\\server\\share");
}

// A file that another program holds past the wait fails the installation before any change: the
// user is told so, with the path as a person writes it, and may try again once the program lets
// go; "Выход" ends the run with the failure in the report and no further box. The report keeps the
// long form.
TEST_F(DialogueFlow, HeldFileFailureOffersRetryAndSaysNothingChanged)
{
    const std::wstring found = hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    const std::wstring project_root = project(L"P");
    const std::wstring version_file = project_root + L"\\ProjectSettings\\ProjectVersion.txt";
    const std::wstring report = temp / L"r.txt";
    const std::vector<std::wstring> install = {L"--install", L"--path", found, L"--project", project_root,
                                               L"--report", report};
    const auto before = snapshot_tree(temp.path());
    FakeWaits waits;
    std::optional<HeldFile> held;
    held.emplace(version_file, 0);
    {
        ScriptedShell shell({press(IDCANCEL)});
        EXPECT_EQ(run_program(install), 1);
        ASSERT_EQ(shell.shown().size(), 2u);  // the progress window and the question
        // the progress window told of the wait
        EXPECT_EQ(describe(shell.shown()[0]),
                  L"progress install | Проверка файлов… 0/0 | Файл занят другой программой, ожидание… "
                  L"ProjectVersion.txt");
        const TaskDialogRequest& asked_retry = shell.shown()[1].request;
        const std::string reported = read_file(report);
        EXPECT_NE(reported.find(wide_to_utf8(messages::cannot_read + version_file)), std::string::npos) << reported;
        const std::size_t text_start = reported.find('\n') + 1;
        EXPECT_EQ(asked_retry.main_instruction,
                  readable_paths(utf8_to_wide(reported.substr(text_start, reported.size() - text_start - 1))));
        EXPECT_EQ(asked_retry.main_instruction.find(L"\\\\?\\"), std::wstring::npos);
        EXPECT_NE(asked_retry.main_instruction.find(version_file), std::wstring::npos);
        EXPECT_TRUE(asked_retry.warning);
        EXPECT_EQ(describe(shell.shown()[1]),
                  L"warning: " + asked_retry.main_instruction +
                      L" | Ничего не изменено. Закройте программу, которая держит файл, и нажмите «Повторить». | 4 "
                      L"Повторить | 2 Выход | default 4");
    }
    held.reset();
    DeleteFileW(report.c_str());
    EXPECT_EQ(snapshot_tree(temp.path()), before);
    {
        // let go before the second try: the installation goes through
        held.emplace(version_file, 0);
        ScriptedShell shell({press_after([&] { held.reset(); }, IDRETRY), press(IDOK)});
        EXPECT_EQ(run_program(install), 0);
        ASSERT_EQ(shell.shown().size(), 4u);
        EXPECT_EQ(shell.shown()[2].kind, ShownBox::progress);
        EXPECT_EQ(shell.shown()[3].request.main_instruction, install_result_heading);
    }
}

// The machine-wide install location of Unity Hub's enterprise settings, when the user has no custom
// one of their own; the user's own comes first.
TEST_F(DialogueFlow, EditorPickerOpensAtTheHubsMachineWideLocation)
{
    hub_editor(L"6000.4.4f1", L"6000_4_4f1");
    make_folder(temp / L"UnityEditors");
    make_folder(temp / L"Mine");
    const std::wstring program_data = temp / L"ProgramData";
    write_file(program_data + L"\\Unity\\config\\services-config.json",
               "{\"hubDisableElevate\": true, \"machineWideSecondaryInstallLocation\": " +
                   json_string(temp / L"UnityEditors") + "}");
    const std::wstring app_data = temp / L"AppData";
    make_folder(app_data);
    wchar_t saved_app_data[32768];
    wchar_t saved_program_data[32768];
    const DWORD app_data_length = GetEnvironmentVariableW(L"APPDATA", saved_app_data, 32768);
    const DWORD program_data_length = GetEnvironmentVariableW(L"ProgramData", saved_program_data, 32768);
    SetEnvironmentVariableW(L"APPDATA", app_data.c_str());
    SetEnvironmentVariableW(L"ProgramData", program_data.c_str());
    const auto picker_start = [&] {
        ScriptedShell shell({press(install_choice), press(supported_version_choice), press(other_folder_choice),
                             choose(L"")});
        RunOptions options;
        EXPECT_EQ(run_dialogue(options).exit_code, 2);
        return describe_all(shell).back();
    };
    EXPECT_EQ(picker_start(), picker(editor_picker_title, temp / L"UnityEditors"));
    write_file(app_data + L"\\UnityHub\\secondaryInstallPath.json", json_string(temp / L"Mine"));
    EXPECT_EQ(picker_start(), picker(editor_picker_title, temp / L"Mine"));
    // a location that is not there: the Hub's editor folder under Program Files
    write_file(app_data + L"\\UnityHub\\secondaryInstallPath.json", "\"C:\\\\Gone\"");
    write_file(program_data + L"\\Unity\\config\\services-config.json", "{\"machineWideSecondaryInstallLocation\": 7}");
    EXPECT_EQ(picker_start(), picker(editor_picker_title, temp / L"Program Files\\Unity\\Hub\\Editor"));
    SetEnvironmentVariableW(L"APPDATA", app_data_length > 0 && app_data_length < 32768 ? saved_app_data : nullptr);
    SetEnvironmentVariableW(L"ProgramData",
                            program_data_length > 0 && program_data_length < 32768 ? saved_program_data : nullptr);
}
