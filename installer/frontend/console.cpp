#include "frontend/console.h"

#include <windows.h>

#include "files/system_calls.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// UTF-16 to a console, UTF-8 bytes to anything else (a file, a pipe).
void write_line(HANDLE output, const std::wstring& line)
{
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(output, &mode)) {
        WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const std::string bytes = wide_to_utf8(line);
    for (std::size_t done = 0; done < bytes.size(); done += written)
        if (!WriteFile(output, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return;
}

}  // namespace

void write_to_parent_console(const std::wstring& text)
{
    // ERROR_ACCESS_DENIED: the process has a console already (Wine hands a window program the
    // console of the program that started it), which is where the text goes then.
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    if (!attached && GetLastError() != ERROR_ACCESS_DENIED) return;
    {
        // A standard output that leads nowhere (none was handed over) means the console itself.
        HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        FileHandle console_output;
        if (output == nullptr || output == INVALID_HANDLE_VALUE || GetFileType(output) == FILE_TYPE_UNKNOWN) {
            console_output = FileHandle(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
                                        quiet_context());
            output = console_output.get();
        }
        if (output != INVALID_HANDLE_VALUE) write_line(output, text + L"\n");
    }
    if (attached) FreeConsole();
}

}  // namespace kelvane
