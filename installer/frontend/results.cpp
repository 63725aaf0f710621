#include "frontend/results.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <tuple>
#include <utility>

#include "backup/manifest.h"
#include "files/folders.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "frontend/shell.h"
#include "install/apps_entry.h"

namespace kelvane {

namespace {

constexpr int open_backup_button = 1003;

const std::wstring install_heading = L"Перевод установлен. Контрольные суммы проверены.";
const std::wstring install_advice =
    L"Сохраните работу и перезапустите Unity.\nEdit → Preferences → Languages → Editor language → Russian.\n"
    L"Файлы установлены; загрузка перевода самим редактором этой операцией не проверяется.";

std::wstring backup_paragraph(const std::wstring& backup_folder)
{
    return messages::backup_folder_heading + backup_folder;
}

std::wstring notes_part(const std::wstring& notes) { return notes.empty() ? notes : L"\n" + notes; }

// The paragraph of text that begins at `start` (up to the next blank line) and the start of the
// next one (npos after the last).
std::pair<std::wstring, std::size_t> paragraph_at(const std::wstring& text, std::size_t start)
{
    const std::size_t end = text.find(L"\n\n", start);
    if (end == std::wstring::npos) return {text.substr(start), end};
    return {text.substr(start, end - start), end + 2};
}

// The task dialog, or the whole text in a box when it cannot be shown.
void show_result(const TaskDialogRequest& request, const std::wstring& whole_text)
{
    if (show_task_dialog(request).result < 0) show_information(whole_text);
}

// The instruction text as the window shows it.
std::wstring instructions_for_window()
{
    const PayloadFile instructions = payload_file_at(PayloadBase::unity_folder, instructions_target);
    return join_wrapped_lines(utf8_to_wide(payload_view(instructions.resource)));
}

bool is_indented(const std::wstring& line) { return !line.empty() && (line[0] == L' ' || line[0] == L'\t'); }

// "1. ", "12. " or "- " at the start of the line.
bool is_list_item(const std::wstring& line)
{
    if (line.rfind(L"- ", 0) == 0) return true;
    std::size_t digits = 0;
    while (digits < line.size() && std::iswdigit(line[digits])) ++digits;
    return digits > 0 && line.compare(digits, 2, L". ") == 0;
}

std::wstring trimmed_start(const std::wstring& line)
{
    const std::size_t first = line.find_first_not_of(L" \t");
    return first == std::wstring::npos ? std::wstring() : line.substr(first);
}

std::wstring undone_lines(const std::vector<UndoneBackup>& undone)
{
    std::wstring text;
    for (const UndoneBackup& backup : undone) {
        text += L"\n" + std::wstring(messages::uninstall_undone_backup) + backup_date_text(backup.backup_folder) +
                messages::uninstall_editor + backup.editor_folder;
        if (!backup.project_folder.empty()) text += messages::uninstall_project + backup.project_folder;
        for (const KeptItem& kept : backup.kept) text += L"\n  " + (kept.reason + kept.what);
    }
    return text;
}

}  // namespace

std::wstring join_wrapped_lines(const std::wstring& text)
{
    std::wstring joined;
    std::wstring previous;  // the line before, as the file has it; empty after a blank line
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = text.substr(start, end - start);
        const bool continues = !line.empty() && !previous.empty() && previous.back() != L':' && !is_list_item(line) &&
                               (is_indented(line) || !is_indented(previous));
        if (continues)
            joined += L" " + trimmed_start(line);
        else
            joined += (start == 0 ? L"" : L"\n") + line;
        previous = line;
        start = end + 1;
    }
    return joined;
}

namespace {

std::wstring passed_over_lines(const UninstallResult& result)
{
    std::wstring text;
    for (const std::wstring& folder : result.passed_over) text += L"\n" + (messages::backup_passed_over + folder);
    return text;
}

// What the uninstall found without a record: a line for each file removed or left, each project
// left translated, each damaged backup.
std::wstring without_record_lines(const UninstallResult& result)
{
    std::wstring text;
    for (const std::wstring& file : result.removed_without_record) text += messages::uninstall_removed_unrecorded + file;
    for (const std::wstring& file : result.kept_differing) text += messages::uninstall_kept_differing + file;
    for (const std::wstring& project : result.projects_without_record)
        text += messages::uninstall_project_without_record + project;
    for (const std::wstring& backup : result.damaged) text += messages::uninstall_damaged_status + backup;
    return text;
}

std::wstring uninstall_outcome_text(const UninstallResult& result)
{
    if (!result.failure.empty()) {
        std::wstring text = messages::uninstall_stopped + result.failure + undone_lines(result.undone) +
                            messages::uninstall_left_to_undo;
        for (const std::wstring& folder : result.left) text += folder + L"\n";
        text.pop_back();
        return text;
    }
    if (!result.gone_unity_folder.empty()) {
        std::wstring text = messages::apps_entry_of_missing_unity_removed + result.gone_unity_folder;
        for (const std::wstring& project : result.projects_left)
            text += messages::project_left_translated + project + messages::project_uninstall_command + kept_program_name +
                    L" --uninstall --path " + quote_argument(project);
        return text;
    }
    if (result.undone.empty() && result.finished.empty() && result.removed_without_record.empty())
        return messages::uninstall_nothing_installed +
               (result.project_folder.empty() ? parent_path(result.editor_folder) : result.project_folder);
    const bool kept = std::any_of(result.undone.begin(), result.undone.end(),
                                  [](const UndoneBackup& backup) { return !backup.kept.empty(); });
    const wchar_t* heading = !result.removed_without_record.empty() ? messages::uninstall_without_record
                             : kept                                 ? messages::uninstall_succeeded_changes_kept
                                                                    : messages::uninstall_succeeded;
    return heading + undone_lines(result.undone);
}

}  // namespace

std::wstring uninstall_result_text(const UninstallResult& result)
{
    return uninstall_outcome_text(result) + without_record_lines(result) + finished_interruption_lines(result.finished) +
           passed_over_lines(result);
}

std::wstring install_result_text(const std::wstring& backup_folder, const std::wstring& notes)
{
    return install_heading + L"\n\n" + backup_paragraph(backup_folder) + L"\n\n" + install_advice + notes_part(notes);
}

void show_install_result(const std::wstring& backup_folder, const std::wstring& notes)
{
    TaskDialogRequest request;
    request.information = true;
    request.main_instruction = install_heading;
    request.content = install_advice;
    request.expanded_information =
        backup_paragraph(backup_folder) + notes_part(notes) + L"\n\n" + instructions_for_window();
    request.buttons = {{open_backup_button, messages::open_backup_button, backup_folder}};
    request.default_button = IDOK;
    show_result(request, install_result_text(backup_folder, notes));
}

std::wstring apps_outcome_text(const AppsOutcome& outcome, bool entry_named_already)
{
    std::wstring text;
    if (outcome.entry == AppsOutcome::Entry::written) text += messages::apps_entry_written + outcome.kept_program;
    if (outcome.entry == AppsOutcome::Entry::removed && !entry_named_already) text += messages::apps_entry_removed;
    for (const std::wstring& place : outcome.moved_from) text += messages::apps_entry_of_moved_unity_removed + place;
    if (!outcome.removed_program.empty())
        text += (outcome.removed_after_exit ? messages::kept_program_removed_after_exit : messages::kept_program_removed) +
                outcome.removed_program;
    if (!outcome.failure.empty())
        text += (outcome.entry == AppsOutcome::Entry::removed ? messages::kept_program_not_removed_line
                                                              : messages::apps_entry_not_settled) +
                outcome.failure;
    return text + outcome.earlier_copy;
}

void show_restore_result(const std::wstring& backup_folder, const std::wstring& notes,
                         const OperationContext& context)
{
    TaskDialogRequest request;
    request.information = true;
    request.main_instruction = messages::restore_result_heading;
    request.content = messages::restore_result_advice;
    request.expanded_information = std::wstring(messages::restored_backup_heading) + L" " +
                                   backup_date_text(backup_folder) + L":\n" + backup_folder;
    try {
        Folders folders(context);
        request.expanded_information += L"\n" + backup_contents_text(read_manifest(folders, backup_folder));
    } catch (const std::exception&) {
        // the files are restored; a manifest that cannot be read again only leaves its lines out
    }
    request.expanded_information += notes;
    request.buttons = {{open_backup_button, messages::open_backup_button, backup_folder}};
    request.default_button = IDOK;
    show_result(request, std::wstring(messages::restore_succeeded) + notes);
}

bool retry_after_held_file(const std::wstring& failure_text)
{
    TaskDialogRequest request;
    request.warning = true;
    request.main_instruction = readable_paths(failure_text);
    request.content = messages::held_file_nothing_changed;
    request.buttons = {{IDRETRY, messages::retry_button, L""}, {IDCANCEL, messages::exit_button, L""}};
    request.default_button = IDRETRY;
    const TaskDialogAnswer answer = show_task_dialog(request);
    if (answer.result < 0) return false;  // the failure is shown in its box all the same
    return answer.pressed == IDRETRY;
}

void show_instructions()
{
    const std::wstring text = instructions_for_window();
    TaskDialogRequest request;
    request.information = true;
    request.default_button = IDOK;
    std::size_t next = 0;
    std::tie(request.main_instruction, next) = paragraph_at(text, 0);
    if (next != std::wstring::npos) std::tie(request.content, next) = paragraph_at(text, next);
    if (next != std::wstring::npos) request.expanded_information = text.substr(next);
    show_result(request, text);
}

}  // namespace kelvane
