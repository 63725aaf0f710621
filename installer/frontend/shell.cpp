#include "frontend/shell.h"

#include <windows.h>

namespace kelvane {

int show_message(const std::wstring& text, unsigned int style)
{
    return MessageBoxW(nullptr, text.c_str(), program_title, style);
}

void show_information(const std::wstring& text) { show_message(text, MB_OK | MB_ICONINFORMATION); }

void show_error(const std::wstring& text) { show_message(text, MB_OK | MB_ICONERROR); }

}  // namespace kelvane
