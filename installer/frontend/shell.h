// Shell services: message boxes, the version task dialog, the folder picker, the administrator
// test and the elevated start of the program itself.
#pragma once
#include <string>

namespace kelvane {

inline constexpr wchar_t program_title[] = L"Кельвейн";

// MessageBoxW without owner, caption "Кельвейн"; returns the pressed button (IDYES, ...).
int show_message(const std::wstring& text, unsigned int style);
void show_information(const std::wstring& text);
void show_error(const std::wstring& text);

}  // namespace kelvane
