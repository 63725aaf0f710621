// The exact texts of the dialogue, as the user reads them, and the buttons of its questions.
#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/messages.h"
#include "support/apps_lines.h"

namespace kelvane::tests {

// The buttons of the questions, as the program numbers them; IDCANCEL is "Выход".
inline constexpr int install_choice = 1011;
inline constexpr int restore_choice = 1012;
inline constexpr int instructions_choice = 1013;
inline constexpr int supported_version_choice = 1001;
inline constexpr int other_versions_choice = 1002;
inline constexpr int found_editor_choice = 1021;
inline constexpr int other_folder_choice = 1022;
inline constexpr int other_version_folder_choice = 1023;
inline constexpr int as_other_version_choice = 1024;
inline constexpr int consent_choice = 1031;
inline constexpr int project_choice = 1041;
inline constexpr int no_project_choice = 1042;
inline constexpr int other_project_choice = 1043;
inline constexpr int first_hub_project_choice = 1100;
inline constexpr int packages_choice = 1051;
inline constexpr int no_packages_choice = 1052;
inline constexpr int summary_choice = 1061;
inline constexpr int back_choice = 1062;
inline constexpr int restore_confirm_choice = 1071;
inline constexpr int complete_removal_choice = 1081;
inline constexpr int undo_newest_choice = 1082;
inline constexpr int choose_again_choice = 1025;
inline constexpr int other_backup_choice = 1072;
inline constexpr int first_listed_backup_choice = 1200;
inline constexpr int exit_choice = 2;  // IDCANCEL

// A question in its task dialog: the main text, the text below it, the details behind
// "Подробности", the buttons in order ("Выход" last), the default button and the warning icon.
struct Question {
    std::wstring main;
    std::wstring content;
    std::wstring details;
    std::vector<std::pair<int, std::wstring>> buttons;
    int default_button = 0;
    bool warning = false;
};

inline Question question(std::wstring main, std::wstring content, std::vector<std::pair<int, std::wstring>> buttons,
                         int default_button = 0, bool warning = false)
{
    buttons.emplace_back(exit_choice, L"Выход");
    if (default_button == 0) default_button = buttons.front().first;
    return Question{std::move(main), std::move(content), L"", std::move(buttons), default_button, warning};
}

inline const Question first_question = question(
    L"Что сделать?",
    L"Кельвейн устанавливает русский перевод интерфейса Unity 6000.4.4f1 и возвращает исходные файлы из резервной "
    L"копии.",
    {{install_choice, L"Установить перевод"},
     {restore_choice, L"Восстановить из резервной копии"},
     {instructions_choice, L"Показать инструкцию"}});
inline const std::wstring version_instruction = L"Выберите версию Unity";
inline const std::wstring version_content =
    L"Перевод подготовлен для Unity 6000.4.4f1. На другую версию Unity его можно установить только с отдельного "
    L"согласия: совместимость с ней не проверена.";
inline const Question version_question = question(
    version_instruction, version_content, {{supported_version_choice, L"Unity 6000.4.4f1"}, {other_versions_choice, L"Другая версия"}});
inline const std::wstring backup_picker_title = L"Выберите папку резервной копии с manifest.txt";
inline const std::wstring editor_picker_title = L"Укажите папку Unity или папку Editor";
inline const std::wstring project_picker_title = L"Выберите корень Unity-проекта";
inline const Question project_question =
    question(L"Также установить перевод меню и инспекторов в Unity-проект?",
             L"Расширение меню (KelvaneMenuFix.cs) будет помещено в папку Assets/Editor проекта. Для выбранного "
             L"проекта можно также перевести его пакеты.",
             {{project_choice, L"Выбрать проект"}, {no_project_choice, L"Без проекта"}});
inline const Question packages_question = question(
    L"Установить перевод пакетов этого проекта?",
    L"Кельвейн проверит версии и файлы пакетов. Пакеты из реестра пакетов Unity и встроенные пакеты станут "
    L"локальными копиями в папке Packages проекта; их версии будут закреплены до восстановления. Уже переведённые "
    L"файлы будут обновлены, прежние версии сохранятся в резервной копии.",
    {{packages_choice, L"Перевести пакеты"}, {no_packages_choice, L"Без пакетов"}});
inline const std::wstring install_result_heading = L"Перевод установлен. Контрольные суммы проверены.";
inline const std::wstring install_result_start = install_result_heading + L"\n\nРезервная копия:\n";
inline const std::wstring install_advice =
    L"Сохраните работу и перезапустите Unity.\nEdit → Preferences → Languages → Editor language → Russian.\nФайлы "
    L"установлены; загрузка перевода самим редактором этой операцией не проверяется.";
inline const std::wstring open_backup_button_text = L"Открыть папку резервной копии";
inline const std::wstring restore_result = messages::restore_succeeded;

inline Question found_question(const std::wstring& version, const std::wstring& editor_folder)
{
    return question(L"Найдена Unity " + version + L":", editor_folder,
                    {{found_editor_choice, L"Выбрать эту установку"}, {other_folder_choice, L"Указать другую папку"}});
}

// After "Unity 6000.4.4f1", an editor folder of another version.
inline Question other_version_question(const std::wstring& version)
{
    return question(L"Перевод предназначен только для Unity 6000.4.4f1. Найдена версия: " + version,
                    L"Выберите другую папку с Unity 6000.4.4f1 или установите перевод на эту версию без "
                    L"подтверждённой совместимости: Кельвейн попросит отдельного согласия.",
                    {{other_version_folder_choice, L"Выбрать другую папку"},
                     {as_other_version_choice, L"Установить на эту версию"}},
                    other_version_folder_choice, true);
}

// A chosen folder that the step refused: the folder and why, and the choice again.
inline Question refused_folder_question(const std::wstring& folder, const std::wstring& why)
{
    return question(L"Эта папка не подходит:", folder + L"\n\n" + why, {{choose_again_choice, L"Выбрать другую папку"}},
                    choose_again_choice, true);
}

inline Question consent_question(const std::wstring& version)
{
    return question(L"Выбрана версия: " + version,
                    L"Перевод и расширение меню подготовлены для Unity 6000.4.4f1. На другой версии совместимость не "
                    L"проверена: часть подписей может остаться английской или отображаться неверно; расширение меню "
                    L"может вызвать ошибки компиляции, возможны ошибки редактора.\n\nСохраните работу. До замены будет "
                    L"создана резервная копия; вернуть исходные файлы можно этой же программой.\n\nВы согласны "
                    L"продолжить установку на свой риск?",
                    {{consent_choice, L"Продолжить на свой риск"}}, exit_choice, true);
}

// Asked while the Unity Editor has the chosen project open.
inline Question unity_open_question(const std::wstring& project_folder)
{
    return question(L"Проект открыт в Unity Editor:",
                    project_folder + L"\n\nСохраните работу, закройте Unity Editor с этим проектом и нажмите «Повторить».",
                    {{IDRETRY, L"Повторить"}}, IDRETRY, true);
}

// Asked when the chosen Unity installation has more than one finished installation.
inline Question complete_removal_question(std::size_t installations, const std::wstring& unity_folder)
{
    return question(L"В эту установку Unity перевод установлен несколько раз (" + std::to_wstring(installations) + L"):",
                    unity_folder + L"\n\nПеред операцией сохраните работу и закройте Unity.",
                    {{complete_removal_choice, L"Удалить перевод полностью"},
                     {undo_newest_choice, L"Отменить только последнюю установку"}});
}

// The projects Unity Hub lists for the editor version, offered before the picker.
inline Question hub_projects_question(const std::wstring& version, const std::vector<std::wstring>& projects)
{
    std::wstring content = L"Проекты из списка Unity Hub для версии " + version + L":";
    std::vector<std::pair<int, std::wstring>> buttons;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        content += L"\n" + projects[i];
        buttons.emplace_back(first_hub_project_choice + static_cast<int>(i),
                             projects[i].substr(projects[i].find_last_of(L'\\') + 1));
    }
    buttons.emplace_back(other_project_choice, L"Другая папка…");
    buttons.emplace_back(no_project_choice, L"Без проекта");
    return question(L"Выберите Unity-проект", content, buttons);
}

// What a backup restores, as its confirmation and result list it.
inline std::wstring backup_contents(const std::wstring& editor_folder, const std::wstring& project_folder = L"",
                                    const std::wstring& package_copies = L"")
{
    std::wstring text = L"Unity: " + editor_folder;
    if (!project_folder.empty()) text += L"\nПроект: " + project_folder;
    if (!package_copies.empty()) text += L"\nКопии пакетов в Packages: " + package_copies;
    return text;
}

// "yyyy-mm-dd hh:mm:ss" of a backup folder's name.
inline std::wstring backup_date(const std::wstring& backup_folder)
{
    const std::wstring name = backup_folder.substr(backup_folder.find_last_of(L'\\') + 1);
    return name.substr(0, 4) + L"-" + name.substr(4, 2) + L"-" + name.substr(6, 2) + L" " + name.substr(9, 2) + L":" +
           name.substr(11, 2) + L":" + name.substr(13, 2);
}

// The backups that can be restored, before the picker: each backup folder with what it restores
// (backup_contents), newest first.
inline Question backup_list_question(const std::vector<std::pair<std::wstring, std::wstring>>& backups)
{
    std::wstring content = L"Резервные копии установленного перевода, новые первыми:";
    std::vector<std::pair<int, std::wstring>> buttons;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        content += L"\n\n" + backup_date(backups[i].first) + L":";
        const std::wstring& contents = backups[i].second;
        for (std::size_t start = 0; start <= contents.size();) {
            const std::size_t end = std::min(contents.find(L'\n', start), contents.size());
            content += L"\n  " + contents.substr(start, end - start);
            start = end + 1;
        }
        buttons.emplace_back(first_listed_backup_choice + static_cast<int>(i), backup_date(backups[i].first));
    }
    buttons.emplace_back(other_backup_choice, L"Другая папка…");
    return question(L"Выберите резервную копию для восстановления", content, buttons);
}

inline Question restore_question(const std::wstring& backup_folder, const std::wstring& contents)
{
    Question asked = question(L"Восстановить исходные файлы из резервной копии от " + backup_date(backup_folder) + L"?",
                              contents + L"\n\nПеред операцией сохраните работу и закройте Unity.",
                              {{restore_confirm_choice, L"Восстановить"}});
    asked.details = L"Резервная копия:\n" + backup_folder;
    return asked;
}

// The summary before an installation; `unconfirmed` is the sentence about the catalogue's
// unconfirmed names, which the demo catalogue has none of; `listed` the supported packages that the
// project's packages-lock.json lists (none for a project without one).
inline std::wstring install_summary(const std::wstring& editor_folder, const std::wstring& project_folder,
                                    bool packages, const std::wstring& unconfirmed = L"",
                                    const std::wstring& listed = L"")
{
    std::wstring text = editor_folder + L"\n";
    if (!project_folder.empty()) text += L"\nРасширение меню — в проект:\n" + project_folder + L"\n";
    if (packages && listed.empty()) text += L"Дополнительно будут установлены переводы совместимых пакетов проекта.\n";
    if (packages && !listed.empty()) text += L"Переводы пакетов проекта, если их версия и файлы совпадут: " + listed + L".\n";
    text +=
        L"\nДо замены будет создана отдельная папка KelvaneBackups рядом с Editor.\nСохраните работу. После "
        L"установки перезапустите Unity самостоятельно.\n\n";
    if (!unconfirmed.empty()) text += unconfirmed + L"\n";
    return text + L"Продолжить?";
}

inline Question summary_question(const std::wstring& editor_folder, const std::wstring& project_folder, bool packages,
                                 const std::wstring& unconfirmed = L"", const std::wstring& listed = L"")
{
    return question(L"Установить перевод в:",
                    install_summary(editor_folder, project_folder, packages, unconfirmed, listed),
                    {{summary_choice, L"Установить"}, {back_choice, L"Назад"}});
}

// A text as a task dialog shows it: the main text, the text below it and the details.
struct DialogParts {
    std::wstring main;
    std::wstring content;
    std::wstring details;
};

// The instruction text with its wrapped lines joined, as the windows show it (written out here,
// apart from the program's own joining).
inline std::wstring joined_instructions(const std::wstring& file_text)
{
    std::wstring joined;
    std::wstring previous;
    size_t start = 0;
    while (start <= file_text.size()) {
        size_t end = file_text.find(L'\n', start);
        if (end == std::wstring::npos) end = file_text.size();
        const std::wstring line = file_text.substr(start, end - start);
        const bool indented = !line.empty() && line[0] == L' ';
        const bool previous_indented = !previous.empty() && previous[0] == L' ';
        const bool item = line.rfind(L"- ", 0) == 0 || (line.size() > 2 && iswdigit(line[0]) && line[1] == L'.');
        if (!line.empty() && !previous.empty() && previous.back() != L':' && !item && (indented || !previous_indented))
            joined += L" " + line.substr(line.find_first_not_of(L' '));
        else
            joined += (start == 0 ? L"" : L"\n") + line;
        previous = line;
        start = end + 1;
    }
    return joined;
}

// The instruction text in its dialog: the first paragraph, the second, and the others; joined
// again with blank lines they give the whole (joined) text.
inline DialogParts instruction_parts(const std::wstring& file_text)
{
    const std::wstring text = joined_instructions(file_text);
    const size_t first = text.find(L"\n\n");
    const size_t second = text.find(L"\n\n", first + 2);
    return {text.substr(0, first), text.substr(first + 2, second - first - 2), text.substr(second + 2)};
}

// The install result in its dialog: the first paragraph; the advice; the backup folder, the package
// plan's lines (each of which begins with a line feed), what was done to the entry in Settings →
// Apps (by default: written, for the machine's entry) and the instruction text.
inline DialogParts install_result_parts(const std::wstring& backup_folder, const std::wstring& notes,
                                        const std::wstring& instruction_file_text,
                                        const std::wstring& apps = apps_entry_written_line())
{
    const std::wstring lines = notes + apps;
    return {install_result_heading, install_advice,
            L"Резервная копия:\n" + backup_folder + (lines.empty() ? L"" : L"\n" + lines) + L"\n\n" +
                joined_instructions(instruction_file_text)};
}

// The restore result in its dialog; what was done to the entry in Settings → Apps follows the
// contents (by default: the entry removed with the only installation).
inline DialogParts restore_result_parts(const std::wstring& backup_folder, const std::wstring& contents,
                                        const std::wstring& apps = messages::apps_entry_removed)
{
    return {L"Исходные файлы восстановлены и проверены.", L"Сохраните работу и перезапустите Unity.",
            L"Восстановлено из резервной копии от " + backup_date(backup_folder) + L":\n" + backup_folder + L"\n" +
                contents + apps};
}

}  // namespace kelvane::tests
