#include "frontend/results.h"

#include <windows.h>

#include <tuple>
#include <utility>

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

}  // namespace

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
