// What the process asks of Windows before it does anything else.
#pragma once

namespace kelvane {

// Asks Windows to refuse, for this process, junctions and links that a user without administrator
// rights made (the redirection guard of Windows 11); goes on without it where Windows lacks it.
void enforce_redirection_trust();

}  // namespace kelvane
