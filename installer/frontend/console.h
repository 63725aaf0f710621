// Text for the console that the program was started from. Kelvane.exe is a window program, so
// Windows gives it no console of its own; "--help" and "--version" also print there.
#pragma once
#include <string>

namespace kelvane {

// Writes the text and a line feed to the console of the parent process: attaches to it, writes to
// the standard output handle (UTF-16 with WriteConsoleW when that is the console, UTF-8 with
// WriteFile when a script redirected it to a file or a pipe) and lets the console go again. A
// process that has a console already writes to it. Writes nothing when the parent has no console;
// never fails.
void write_to_parent_console(const std::wstring& text);

}  // namespace kelvane
