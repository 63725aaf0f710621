// What a finished operation shows: the result of an installation with the instruction text behind
// its details, the result of a restore, the instruction text alone, and the description of a
// backup that the restore's confirmation and result share. Each is a task dialog that fits the work
// area however many package lines the result has.
#pragma once
#include <string>

#include "backup/backup_search.h"  // backup_date_text, backup_contents_text
#include "install/apps_entry.h"
#include "install/uninstall.h"
#include "record/records.h"

namespace kelvane {

// The result text of an uninstall: the outcome, then each backup undone (its date and time, editor,
// project) with what it left and why; after a failure, what stopped it and the installations left;
// then what it found without a record (each file removed or left, each project left translated,
// each backup with a damaged status); last, each backup it passed over as another account's, on a
// line of its own.
std::wstring uninstall_result_text(const UninstallResult& result);

// The result text of an installation, as the report file holds it: the first paragraph, the
// backup folder, the advice, and the package plan's lines when there are any.
std::wstring install_result_text(const std::wstring& backup_folder, const std::wstring& notes);

// The result with the first paragraph as the main text and the advice below it; behind
// "Подробности" the backup folder, the package lines and the instruction text (its paragraphs
// joined for the window); a button that opens the backup folder in Explorer. A box with the whole
// text when the task dialog cannot be shown.
void show_install_result(const std::wstring& backup_folder, const std::wstring& notes);

// The result of a restore from the backup folder, in the style of the installation's: the heading,
// the advice, and behind "Подробности" the backup by its date and time with what it restored, then
// `notes`: the interrupted installations the run finished first and what was done to the entry in
// Settings → Apps; a button that opens the backup folder. A box with the report's text when the
// task dialog cannot be shown. The manifest is read again in the run's context.
void show_restore_result(const std::wstring& backup_folder, const std::wstring& notes,
                         const OperationContext& context = quiet_context());

// The lines of a result that say what the end of the operation did to the entry in Settings → Apps
// and to the uninstaller program, each beginning with a line feed; none when nothing was done. An
// uninstall of a Unity folder that is gone names the entry's removal itself (`entry_named_already`).
std::wstring apps_outcome_text(const AppsOutcome& outcome, bool entry_named_already = false);

// A failure of an installation or a restore because another program held a file past the wait:
// the failure with its paths as a person writes them, that nothing was changed, "Повторить" and
// "Выход"; true for "Повторить".
bool retry_after_held_file(const std::wstring& failure_text);

// The instruction text (resource 102, UTF-8, its paragraphs joined for the window): its first
// paragraph as the main text, the second below it, the others behind "Подробности". A box with the
// whole text when the task dialog cannot be shown.
void show_instructions();

// The text with the lines of each paragraph joined where the file only wrapped them: a line goes on
// the one before it when it is indented under it or when both are plain text; a list item ("1. ",
// "- "), a line after one that ends in ":" and a plain line after an indented one start afresh.
std::wstring join_wrapped_lines(const std::wstring& text);


}  // namespace kelvane
