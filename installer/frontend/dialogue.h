// The interactive dialogue: collects an install or a restore with boxes and folder pickers.
#pragma once
#include <cstddef>
#include <string>

#include "frontend/command_line.h"

namespace kelvane {

enum class DialogueOutcome { end, relaunch, dispatch };

struct DialogueResult {
    DialogueOutcome outcome = DialogueOutcome::end;
    int exit_code = 0;  // for end
};

// Fills options (mode, paths, flags) or decides to end the run.
DialogueResult run_dialogue(RunOptions& options);

// The summary's sentence about the catalogue's unconfirmed names, in the Russian plural form for
// the count ("1 неподтверждённое название сохранено на английском.", "3 неподтверждённых названия
// сохранены на английском.", "5 неподтверждённых названий ..."); empty for 0.
std::wstring unconfirmed_names_sentence(std::size_t count);

}  // namespace kelvane
