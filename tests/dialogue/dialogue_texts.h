// The exact texts of the dialogue, as the user reads them.
#pragma once
#include <string>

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
inline const std::wstring install_result_start =
    L"Перевод установлен. Контрольные суммы проверены.\n\nРезервная копия:\n";
inline const std::wstring restore_result =
    L"Исходные файлы восстановлены и проверены. Сохраните работу и перезапустите Unity.";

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

inline std::wstring restore_question(const std::wstring& backup_folder)
{
    return L"Восстановить исходные файлы из:\n" + backup_folder + L"\n\nСохраните работу в Unity перед операцией.";
}

inline std::wstring install_summary(const std::wstring& editor_folder, const std::wstring& project_folder,
                                    bool packages)
{
    std::wstring text = L"Установить перевод в:\n" + editor_folder + L"\n";
    if (!project_folder.empty()) text += L"\nРасширение меню — в проект:\n" + project_folder + L"\n";
    if (packages) text += L"Дополнительно будут установлены переводы совместимых пакетов проекта.\n";
    return text +
           L"\nДо замены будет создана отдельная папка KelvaneBackups рядом с Editor.\nСохраните работу. После "
           L"установки перезапустите Unity самостоятельно.\n\n42 неподтверждённых названия сохранены на "
           L"английском.\nПродолжить?";
}

}  // namespace kelvane::tests
