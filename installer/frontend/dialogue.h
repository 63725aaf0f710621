// The interactive dialogue: collects an install or a restore with boxes and folder pickers.
#pragma once
#include "frontend/command_line.h"

namespace kelvane {

enum class DialogueOutcome { end, relaunch, dispatch };

struct DialogueResult {
    DialogueOutcome outcome = DialogueOutcome::end;
    int exit_code = 0;  // for end
};

// Fills options (mode, paths, flags) or decides to end the run.
DialogueResult run_dialogue(RunOptions& options);

// The instruction text (resource 102) in an information box.
void show_instructions();

}  // namespace kelvane
