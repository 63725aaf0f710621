#include "frontend/results.h"

#include <windows.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "frontend/shell.h"

namespace kelvane {

namespace {

constexpr int open_backup_button = 1003;

const std::wstring install_heading = L"Перевод установлен. Контрольные суммы проверены.";
const std::wstring install_advice =
    L"Сохраните работу и перезапустите Unity.\nEdit → Preferences → Languages → Editor language → Russian.\n"
    L"Файлы установлены; загрузка перевода самим редактором этой операцией не проверяется.";

std::wstring backup_paragraph(const std::wstring& backup_folder) { return L"Резервная копия:\n" + backup_folder; }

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

// "yyyy-mm-dd hh:mm:ss" from the time stamp that begins a backup folder's name.
std::wstring backup_time(const std::wstring& backup_folder)
{
    const std::wstring name = last_component(backup_folder);
    if (name.size() < 15) return name;
    return name.substr(0, 4) + L"-" + name.substr(4, 2) + L"-" + name.substr(6, 2) + L" " + name.substr(9, 2) + L":" +
           name.substr(11, 2) + L":" + name.substr(13, 2);
}

std::wstring undone_lines(const std::vector<UndoneBackup>& undone)
{
    std::wstring text;
    for (const UndoneBackup& backup : undone) {
        text += L"\n" + std::wstring(messages::uninstall_undone_backup) + backup_time(backup.backup_folder) +
                messages::uninstall_editor + backup.editor_folder;
        if (!backup.project_folder.empty()) text += messages::uninstall_project + backup.project_folder;
        for (const KeptItem& kept : backup.kept) text += L"\n  " + (kept.reason + kept.what);
    }
    return text;
}

}  // namespace

std::wstring uninstall_result_text(const UninstallResult& result)
{
    if (!result.nothing_installed_left()) {
        std::wstring text = messages::uninstall_stopped + result.failure + undone_lines(result.undone) +
                            messages::uninstall_left_to_undo;
        for (const std::wstring& folder : result.left) text += folder + L"\n";
        text.pop_back();
        return text;
    }
    if (!result.gone_unity_folder.empty()) return messages::apps_entry_of_missing_unity_removed + result.gone_unity_folder;
    if (result.undone.empty()) return messages::uninstall_nothing_installed + parent_path(result.editor_folder);
    const bool kept = std::any_of(result.undone.begin(), result.undone.end(),
                                  [](const UndoneBackup& backup) { return !backup.kept.empty(); });
    return (kept ? messages::uninstall_succeeded_changes_kept : messages::uninstall_succeeded) + undone_lines(result.undone);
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
    request.expanded_information = backup_paragraph(backup_folder) + notes_part(notes);
    request.buttons = {{open_backup_button, L"Открыть папку резервной копии", backup_folder}};
    request.default_button = IDOK;
    show_result(request, install_result_text(backup_folder, notes));
}

void show_instructions()
{
    const Bytes bytes = load_payload(instructions_resource);
    const std::wstring text = utf8_to_wide(as_text(bytes));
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
