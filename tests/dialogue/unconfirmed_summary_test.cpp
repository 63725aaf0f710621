// A program that carries a catalogue with three unconfirmed names (the demo catalogue and three
// more entries, see CMakeLists.txt): its install summary says so.
#include <windows.h>

#include <gtest/gtest.h>

#include "dialogue_texts.h"
#include "frontend/dialogue.h"
#include "scripted_shell.h"
#include "support/test_support.h"
#include "unity/unity_layout.h"

using namespace kelvane;
using namespace kelvane::tests;

TEST(UnconfirmedSummary, NamesTheEmbeddedCatalogsUnconfirmedEntries)
{
    TempFolder temp;
    // discovery finds nothing in an empty Program Files
    wchar_t saved[32768];
    const DWORD length = GetEnvironmentVariableW(L"ProgramFiles", saved, 32768);
    SetEnvironmentVariableW(L"ProgramFiles", (temp / L"Program Files").c_str());
    const std::wstring editor = lay_out_editor(temp / L"Unity", L"6000_4_4f1");
    ScriptedShell shell({press(install_choice), press(supported_version_choice), choose(temp / L"Unity"),
                         press(no_project_choice), press(IDCANCEL)});
    RunOptions options;
    const DialogueResult result = run_dialogue(options);
    SetEnvironmentVariableW(L"ProgramFiles", length > 0 && length < 32768 ? saved : nullptr);
    EXPECT_EQ(result.exit_code, 2);
    ASSERT_EQ(shell.shown().size(), 5u);
    EXPECT_EQ(shell.shown()[4].request.content,
              install_summary(editor, L"", false, L"3 неподтверждённых названия сохранены на английском."));
}
