// The exact texts of the dialogue, as the user reads them.
#pragma once
#include <string>

#include "foundation/messages.h"

namespace kelvane::tests {

inline const std::wstring first_question =
    L"Да — установить русский язык.\nНет — восстановить файлы из резервной копии.\nОтмена — показать инструкцию "
    L"и выйти.";
inline const std::wstring version_instruction = L"Выберите версию Unity";
inline const std::wstring version_content =
    L"Каталог подготовлен для Unity 6000.4.4f1. Для других версий потребуется отдельное согласие на установку без "
    L"подтверждённой совместимости.";
inline const std::wstring backup_picker_title = L"Выберите папку резервной копии с manifest.txt";
inline const std::wstring editor_picker_title = L"Укажите папку Unity или папку Editor";
inline const std::wstring project_picker_title = L"Выберите корень Unity-проекта";
inline const std::wstring project_question =
    L"Также установить перевод меню и инспекторов в Unity-проект?\nРасширение помещается в Assets/Editor. Если "
    L"выберете проект, можно дополнительно перевести его пакеты.";
inline const std::wstring packages_question =
    L"Установить перевод пакетов этого проекта?\nКельвейн проверит версии и файлы. Для пакетов из реестра он "
    L"создаст отдельные копии в Packages. Это закрепляет версии до восстановления. Существующие переведённые файлы "
    L"будут обновлены с резервной копией.";
inline const std::wstring install_result_heading = L"Перевод установлен. Контрольные суммы проверены.";
inline const std::wstring install_result_start = install_result_heading + L"\n\nРезервная копия:\n";
inline const std::wstring install_advice =
    L"Сохраните работу и перезапустите Unity.\nEdit → Preferences → Languages → Editor language → Russian.\nФайлы "
    L"установлены; загрузка перевода самим редактором этой операцией не проверяется.";
inline const std::wstring open_backup_button_text = L"Открыть папку резервной копии";
inline const std::wstring restore_result = messages::restore_succeeded;

inline std::wstring found_question(const std::wstring& version, const std::wstring& editor_folder)
{
    return L"Найдена Unity " + version + L":\n" + editor_folder +
           L"\n\nДа — выбрать эту установку.\nНет — указать другую папку.\nОтмена — выйти.";
}

inline std::wstring consent_question(const std::wstring& version)
{
    return L"Выбрана версия: " + version +
           L"\n\nПеревод и расширение меню подготовлены для Unity 6000.4.4f1. На другой версии совместимость не "
           L"проверена: часть подписей может остаться английской или отображаться неверно; расширение меню может "
           L"вызвать ошибки компиляции, возможны ошибки редактора.\n\nСохраните работу. До замены будет создана "
           L"резервная копия; восстановление доступно из этого EXE.\n\nВы согласны продолжить установку на свой "
           L"риск?";
}

// Asked while the Unity Editor has the chosen project open.
inline std::wstring unity_open_question(const std::wstring& project_folder)
{
    return L"Проект открыт в Unity Editor:\n" + project_folder +
           L"\n\nЗакройте Unity Editor с этим проектом и нажмите «Повторить».";
}

inline std::wstring complete_removal_question(std::size_t installations, const std::wstring& unity_folder)
{
    return L"В эту установку Unity перевод установлен несколько раз (" + std::to_wstring(installations) + L"):\n" +
           unity_folder +
           L"\n\nДа — удалить перевод полностью, отменив все установки.\nНет — отменить только последнюю "
           L"установку.\nОтмена — выйти.\n\nСохраните работу в Unity перед операцией.";
}

inline std::wstring restore_question(const std::wstring& backup_folder)
{
    return L"Восстановить исходные файлы из:\n" + backup_folder + L"\n\nСохраните работу в Unity перед операцией.";
}

// The summary before an installation; `unconfirmed` is the sentence about the catalogue's
// unconfirmed names, which the demo catalogue has none of.
inline std::wstring install_summary(const std::wstring& editor_folder, const std::wstring& project_folder,
                                    bool packages, const std::wstring& unconfirmed = L"")
{
    std::wstring text = L"Установить перевод в:\n" + editor_folder + L"\n";
    if (!project_folder.empty()) text += L"\nРасширение меню — в проект:\n" + project_folder + L"\n";
    if (packages) text += L"Дополнительно будут установлены переводы совместимых пакетов проекта.\n";
    text +=
        L"\nДо замены будет создана отдельная папка KelvaneBackups рядом с Editor.\nСохраните работу. После "
        L"установки перезапустите Unity самостоятельно.\n\n";
    if (!unconfirmed.empty()) text += unconfirmed + L"\n";
    return text + L"Продолжить?";
}

// A text as a task dialog shows it: the main text, the text below it and the details.
struct DialogParts {
    std::wstring main;
    std::wstring content;
    std::wstring details;
};

// The instruction text in its dialog: the first paragraph, the second, and the others; joined
// again with blank lines they give the whole text.
inline DialogParts instruction_parts(const std::wstring& text)
{
    const size_t first = text.find(L"\n\n");
    const size_t second = text.find(L"\n\n", first + 2);
    return {text.substr(0, first), text.substr(first + 2, second - first - 2), text.substr(second + 2)};
}

// The install result in its dialog: the first paragraph; the advice; the backup folder and the
// package plan's lines (each of which begins with a line feed).
inline DialogParts install_result_parts(const std::wstring& backup_folder, const std::wstring& notes)
{
    return {install_result_heading, install_advice,
            L"Резервная копия:\n" + backup_folder + (notes.empty() ? L"" : L"\n" + notes)};
}

}  // namespace kelvane::tests
