// What the process asks of Windows before it does anything else.
#pragma once

namespace kelvane {

// How the redirection guard of Windows 11 stands for this process.
enum class RedirectionTrust {
    enforced,     // Windows refuses, for this process, junctions and links that a non-administrator made
    not_offered,  // this Windows has no such policy (Windows 10, older Windows 11)
    refused       // Windows has the policy but did not set it
};

// Asks Windows to refuse, for this process, junctions and links that a user without administrator
// rights made. Where it is not offered or refused, the program goes on without it: every file and
// folder is opened relative to a folder handle that was checked, and every opened handle is checked
// for links (files/open.h), so the guard is a second line that nothing relies on. The answer is for
// whoever records how the run went.
RedirectionTrust enforce_redirection_trust();

}  // namespace kelvane
