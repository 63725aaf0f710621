// What a finished installation shows: its result and the instruction text, each in a task dialog
// that fits a small screen (1366×768) however many package lines the result has.
#pragma once
#include <string>

#include "install/uninstall.h"

namespace kelvane {

// The result text of an uninstall: the outcome, then each backup undone (its date and time, editor,
// project) with what it left and why; after a failure, what stopped it and the installations left.
std::wstring uninstall_result_text(const UninstallResult& result);

// The result text of an installation, as the report file holds it: the first paragraph, the
// backup folder, the advice, and the package plan's lines when there are any.
std::wstring install_result_text(const std::wstring& backup_folder, const std::wstring& notes);

// The result with the first paragraph as the main text and the advice below it; the backup folder
// and the package lines behind "Подробности"; a button that opens the backup folder in Explorer.
// A box with the whole text when the task dialog cannot be shown.
void show_install_result(const std::wstring& backup_folder, const std::wstring& notes);

// The instruction text (resource 102, UTF-8): its first paragraph as the main text, the second
// below it, the others behind "Подробности". A box with the whole text when the task dialog
// cannot be shown.
void show_instructions();

}  // namespace kelvane
