// Scripts of the dialogue as a user walks it, window by window: what each window shows and how the
// user answers it. Both drivers run them: the in-process driver (a scripted shell) and the window
// driver (the real program's windows under Xvfb).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "dialogue_texts.h"
#include "foundation/paths.h"

namespace kelvane::tests {

// One window and the user's answer to it.
struct DialogueStep {
    enum Kind { asked, picker } kind = asked;
    Question question;          // asked: what it shows
    int button = 0;             // asked: the button pressed; 0 closes the dialog (Esc, the close box)
    std::wstring title;         // picker: its title
    std::wstring start_folder;  // picker: the folder it opens in (empty: the picker's own choice)
    std::wstring folder;        // picker: the folder chosen; empty: cancelled
};

inline DialogueStep answer_step(const Question& question, int button)
{
    return DialogueStep{DialogueStep::asked, question, button, L"", L"", L""};
}
inline DialogueStep picker_step(const std::wstring& title, const std::wstring& start_folder, const std::wstring& folder)
{
    return DialogueStep{DialogueStep::picker, Question{}, 0, title, start_folder, folder};
}

struct DialogueScript {
    const char* name;
    std::vector<DialogueStep> steps;
};

// Every way a user ends the dialogue before anything changes, on a machine where discovery finds
// the 6000.4.4f1 editor `editor` (in the Hub's editor folder `hub_folder`), with a project to pick
// in `documents` and a backup made before: each ends with exit code 2.
inline std::vector<DialogueScript> ending_scripts(const std::wstring& editor, const std::wstring& project,
                                                  const std::wstring& backup, const std::wstring& hub_folder,
                                                  const std::wstring& documents)
{
    const DialogueStep install = answer_step(first_question, install_choice);
    const DialogueStep restore = answer_step(first_question, restore_choice);
    const DialogueStep supported = answer_step(version_question, supported_version_choice);
    const auto found = [&](int button) { return answer_step(found_question(L"6000.4.4f1", editor), button); };
    const auto listed = [&](int button) {
        return answer_step(backup_list_question({{backup, backup_contents(editor)}}), button);
    };
    return {
        {"exit at the first question", {answer_step(first_question, exit_choice)}},
        {"first question closed", {answer_step(first_question, 0)}},
        {"backup list left", {restore, listed(exit_choice)}},
        {"backup picker closed, then the list left",
         {restore, listed(other_backup_choice), picker_step(backup_picker_title, parent_path(backup), L""),
          listed(exit_choice)}},
        {"restore not confirmed",
         {restore, listed(first_listed_backup_choice),
          answer_step(restore_question(backup, backup_contents(editor)), exit_choice)}},
        {"version choice left", {install, answer_step(version_question, exit_choice)}},
        {"version choice closed", {install, answer_step(version_question, 0)}},
        {"found installation left", {install, supported, found(exit_choice)}},
        {"editor picker closed",
         {install, supported, found(other_folder_choice), picker_step(editor_picker_title, hub_folder, L"")}},
        {"consent refused",
         {install, answer_step(version_question, other_versions_choice), found(found_editor_choice),
          answer_step(consent_question(L"6000.4.4f1"), exit_choice)}},
        {"project question left", {install, supported, found(found_editor_choice), answer_step(project_question, exit_choice)}},
        {"packages question left",
         {install, supported, found(found_editor_choice), answer_step(project_question, project_choice),
          picker_step(project_picker_title, documents, project), answer_step(packages_question, exit_choice)}},
        {"summary left",
         {install, supported, found(found_editor_choice), answer_step(project_question, no_project_choice),
          answer_step(summary_question(editor, L"", false), exit_choice)}},
        {"summary closed",
         {install, supported, found(found_editor_choice), answer_step(project_question, no_project_choice),
          answer_step(summary_question(editor, L"", false), 0)}},
    };
}

}  // namespace kelvane::tests
