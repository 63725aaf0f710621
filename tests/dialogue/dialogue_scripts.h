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

inline constexpr unsigned int yes_no_cancel_question = MB_YESNOCANCEL | MB_ICONQUESTION;
inline constexpr unsigned int yes_no_question = MB_YESNO | MB_ICONQUESTION;
inline constexpr unsigned int consent_style = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;

// One window and the user's answer to it.
struct DialogueStep {
    enum Kind { box, version_choice, picker } kind = box;
    std::wstring text;          // box: its text; picker: its title
    unsigned int style = 0;     // box: its MB_ style
    std::wstring start_folder;  // picker: the folder it opens in (empty: the picker's own choice)
    int button = 0;             // box, version choice: the button pressed; 0 closes the version choice
    std::wstring folder;        // picker: the folder chosen; empty: cancelled
};

inline DialogueStep box_step(unsigned int style, const std::wstring& text, int button)
{
    return DialogueStep{DialogueStep::box, text, style, L"", button, L""};
}
inline DialogueStep version_step(int button) { return DialogueStep{DialogueStep::version_choice, L"", 0, L"", button, L""}; }
inline DialogueStep picker_step(const std::wstring& title, const std::wstring& start_folder, const std::wstring& folder)
{
    return DialogueStep{DialogueStep::picker, title, 0, start_folder, 0, folder};
}

struct DialogueScript {
    const char* name;
    std::vector<DialogueStep> steps;
};

// Every way a user ends the dialogue before anything changes, on a machine where discovery finds
// the 6000.4.4f1 editor `editor`, with a project to pick and a backup made before: each ends with
// exit code 2.
inline std::vector<DialogueScript> ending_scripts(const std::wstring& editor, const std::wstring& project,
                                                  const std::wstring& backup)
{
    const DialogueStep install = box_step(yes_no_cancel_question, first_question, IDYES);
    const DialogueStep restore = box_step(yes_no_cancel_question, first_question, IDNO);
    const auto found = [&](int button) {
        return box_step(yes_no_cancel_question, found_question(L"6000.4.4f1", editor), button);
    };
    const DialogueStep backups = picker_step(backup_picker_title, parent_path(backup), backup);
    return {
        {"backup picker closed", {restore, picker_step(backup_picker_title, parent_path(backup), L"")}},
        {"restore not confirmed", {restore, backups, box_step(yes_no_question, restore_question(backup), IDNO)}},
        {"version choice cancelled", {install, version_step(IDCANCEL)}},
        {"version choice closed", {install, version_step(0)}},
        {"found installation cancelled", {install, version_step(1001), found(IDCANCEL)}},
        {"editor picker closed", {install, version_step(1001), found(IDNO), picker_step(editor_picker_title, L"", L"")}},
        {"consent refused",
         {install, version_step(1002), found(IDYES), box_step(consent_style, consent_question(L"6000.4.4f1"), IDNO)}},
        {"packages question cancelled",
         {install, version_step(1001), found(IDYES), box_step(yes_no_question, project_question, IDYES),
          picker_step(project_picker_title, L"", project), box_step(yes_no_cancel_question, packages_question, IDCANCEL)}},
        {"summary refused",
         {install, version_step(1001), found(IDYES), box_step(yes_no_question, project_question, IDNO),
          box_step(yes_no_question, install_summary(editor, L"", false), IDNO)}},
    };
}

}  // namespace kelvane::tests
