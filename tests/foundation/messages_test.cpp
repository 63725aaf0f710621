// The texts of the program's messages exactly as the user reads them. The other tests compare
// with the shared constants; this table holds each text once, so that an edit of one shows here.
#include <gtest/gtest.h>

#include <string>

#include "foundation/messages.h"
#include "files/retry.h"

using namespace kelvane;

// To reword a message, change its constant and its row here together; a changed constant alone
// fails this test. A new constant is checked only once it has a row of its own, and a constant
// that is renamed or removed stops this file from compiling until its row follows. The tests that
// build their expected text from the constants go along with any rewording, so they cannot notice
// one.
TEST(Messages, ReadAsWritten)
{
    // The compiler counts the rows, so one can be added or taken out without changing a number.
    // Each row is compared on its own and its place has no effect on the result. Rows for messages
    // used together stand next to each other, such as the pieces that describe where a locked
    // package comes from.
    const struct {
        // The constant as the program uses it. Many are only the start or the middle of what the
        // user reads: cannot_read ends in a colon and a space because a path follows.
        // windows_file_system_error ends in an open bracket, and the held-file tests complete it
        // with the error code, as in "32) ", and then the path. Changing such an ending also
        // changes each message joined from it.
        const wchar_t* message;
        // The expected text is spelled out and never taken from a constant, or the row would
        // compare a message with itself. Spaces, punctuation and line feeds at either end count:
        // locked_from_registry starts with a space and locked_builtin with a comma, because they
        // continue a line, while locked_from_git starts with neither. Where a text runs over
        // several literals the compiler joins them with nothing between, so a piece must carry the
        // space before the next word. Backslashes are doubled: the four before "сервер" reach the
        // user as two.
        const wchar_t* text;
    } cases[] = {
        {messages::relative_path_refused, L"Требуется абсолютный путь."},
        {messages::path_through_link, L"Путь содержит символическую ссылку или junction: "},
        {messages::payload_damaged, L"Встроенные данные повреждены."},
        {messages::payload_empty, L"Встроенные данные пусты."},
        {messages::cannot_read, L"Не удалось прочитать: "},
        {messages::file_too_large, L"Файл слишком велик: "},
        {messages::read_error, L"Ошибка чтения: "},
        {messages::hard_linked_file,
         L"Файл имеет несколько жёстких ссылок и не будет изменён: "},
        {messages::sha256_unavailable, L"SHA-256 недоступен."},
        {messages::sha256_creation_failed, L"Ошибка создания SHA-256."},
        {messages::sha256_failed, L"Ошибка SHA-256."},
        {messages::package_file_read_error, L"Ошибка чтения файла пакета: "},
        {messages::temporary_file_failed, L"Не удалось создать временный файл."},
        {messages::no_write_access, L"Нет доступа для записи: "},
        {messages::write_error, L"Ошибка записи: "},
        {messages::replace_failed, L"Не удалось заменить файл (возможно, он занят): "},
        {messages::digest_mismatch, L"Контрольная сумма не совпала: "},
        {messages::windows_file_system_error, L"Ошибка файловой системы Windows ("},
        {messages::windows_error, L"Ошибка Windows."},
        {messages::copy_folder_exists, L"Папка временной копии уже существует."},
        {messages::file_changed_while_copying, L"Файл изменился при копировании: "},
        {messages::package_folder_missing, L"Папка пакета отсутствует: "},
        {messages::unsupported_file_type, L"Неподдерживаемый тип файла: "},
        {messages::package_move_failed, L"Не удалось переместить папку пакета: "},
        {messages::held_file_code, L"\nКод ошибки Windows: "},
        {messages::held_file_close_programs,
         L". Файл или папка заняты другой программой: закройте Unity и другие программы, которые могут их "
         L"использовать, и повторите."},
        {messages::operation_running,
         L"Уже выполняется другая установка или восстановление перевода для этой папки. Дождитесь её окончания "
         L"и повторите: "},
        {messages::unity_exe_version_missing, L"Не найдена версия Unity.exe."},
        {messages::unity_exe_version_unreadable, L"Ошибка чтения версии Unity.exe."},
        {messages::product_version_missing, L"Не найдена версия продукта."},
        {messages::product_version_value_missing, L"Не найдена ProductVersion Unity.exe."},
        {messages::not_a_unity_folder, L"Выберите папку Unity с Editor/Unity.exe либо саму папку Editor."},
        {messages::unsupported_editor_version, L"Перевод предназначен только для Unity 6000.4.4f1. Найдена версия: "},
        {messages::not_a_project, L"Выбрана не папка Unity-проекта."},
        {messages::project_version_mismatch, L"Версия Unity-проекта не совпадает с выбранным редактором: "},
        {messages::project_open_in_unity, L"Проект открыт в Unity Editor. Закройте Unity Editor с этим проектом и повторите: "},
        {messages::file_changed_during_install, L"Файл изменился во время установки."},
        {messages::file_appeared_during_install, L"Файл появился во время установки."},
        {messages::installed_package_changed, L"Файлы внедрённого пакета изменились: "},
        {messages::package_changed_during_restore, L"Пакет изменился во время восстановления: "},
        {messages::restored_file_check_failed, L"Ошибка проверки восстановленного файла."},
        {messages::added_file_delete_failed, L"Не удалось удалить добавленный файл: "},
        {messages::added_file_not_deleted, L"Добавленный файл не удалён."},
        {messages::changed_by_other_program, L"Файл изменён другой программой и оставлен как есть: "},
        {messages::invalid_backup_entry, L"Недопустимая запись резервной копии."},
        {messages::package_list_unreadable, L"Не удалось прочитать встроенный список пакетов."},
        {messages::package_file_list_damaged, L"Повреждён список файлов пакета."},
        {messages::unknown_embedded_package, L"Неизвестный пакет во встроенных данных."},
        {messages::invalid_package_file_path, L"Недопустимый путь файла пакета."},
        {messages::embedded_package_file_damaged, L"Повреждён встроенный файл пакета: "},
        {messages::package_list_empty, L"Список пакетов пуст."},
        {messages::lock_dependencies_unreadable, L"Не удалось прочитать зависимости в packages-lock.json."},
        {messages::file_expected, L"Ожидался файл: "},
        {messages::package_sources_changed, L"Изменились исходные файлы пакета: "},
        {messages::package_translation_check_failed, L"Ошибка проверки перевода пакета: "},
        {messages::file_changed_while_saving, L"Файл изменился при резервировании: "},
        {messages::changed_file_in_package, L"В пакете найден изменённый файл: "},
        {messages::package_file_changed_while_planning, L"Файл пакета изменился во время подготовки: "},
        {messages::package_source_missing_or_different, L"Исходная копия пакета не найдена или отличается: "},
        {messages::lock_file_needed, L"Для выбора активного пакета требуется Packages/packages-lock.json: "},
        {messages::packages_need_project, L"Для перевода пакетов укажите Unity-проект."},
        {messages::note_package_json_differs, L"пропущен, отличается package.json"},
        {messages::note_files_updated, L"обновлено файлов: "},
        {messages::note_already_installed, L"перевод уже установлен"},
        {messages::note_project_copy, L"перевод в копии пакета проекта"},
        {messages::package_not_found, L"пакет с проверенным отпечатком не найден"},
        {messages::package_not_downloaded,
         L"проект использует эту версию, но Unity ещё не загрузил пакет в Library/PackageCache: откройте проект в "
         L"Unity один раз"},
        {messages::package_builtin_in_editor,
         L"проект использует эту версию из встроенных пакетов Unity; их файлы проверяются при установке"},
        {messages::package_without_lock_file,
         L"папка в Library/PackageCache есть, но нет Packages/packages-lock.json: откройте проект в Unity один раз, "
         L"и он запишет, какие версии пакетов использует проект"},
        {messages::package_not_in_lock_file,
         L"папка в Library/PackageCache есть, но в packages-lock.json пакета нет: проект его не использует"},
        {messages::package_locked, L"в packages-lock.json: "},
        {messages::locked_from_registry, L" из реестра пакетов"},
        {messages::locked_builtin, L", встроенный пакет Unity"},
        {messages::locked_from_git, L"из git"},
        {messages::locked_from_local_folder, L"из локальной папки"},
        {messages::locked_from_tarball, L"из локального архива"},
        {messages::locked_from_embedded, L"из папки Packages проекта"},
        {messages::locked_from_other_source, L"из неизвестного источника: "},
        {messages::package_translated_for, L"; версия перевода: "},
        {messages::json_utf16, L"Файл сохранён в кодировке UTF-16; сохраните его в UTF-8: "},
        {messages::json_empty, L"Файл пуст: "},
        {messages::record_not_utf8, L"Файл резервной копии повреждён (его текст не в кодировке UTF-8): "},
        {messages::status_state_damaged, L"  Состояние: повреждено, status.txt не в кодировке UTF-8: "},
        {messages::backup_name_failed, L"Не удалось создать имя папки резервной копии."},
        {messages::backup_out_of_place,
         L"Резервная копия восстанавливается только из папки KelvaneBackups рядом с Editor той установки Unity, "
         L"для которой она создана: "},
        {messages::unknown_backup_format, L"Неизвестный формат резервной копии."},
        {messages::manifest_damaged, L"Повреждён манифест резервной копии."},
        {messages::manifest_not_utf8, L"Повреждён манифест резервной копии: текст поля не в кодировке UTF-8."},
        {messages::backup_entry_damaged, L"Повреждена запись резервной копии."},
        {messages::backup_path_damaged, L"Повреждён путь в резервной копии."},
        {messages::standard_file_path_damaged, L"Повреждён путь штатного файла."},
        {messages::absent_mark_damaged, L"Повреждена отметка отсутствующего файла."},
        {messages::installed_digest_damaged, L"Повреждена контрольная сумма."},
        {messages::package_copy_list_damaged, L"Повреждён список пакетных копий."},
        {messages::unknown_package_copy, L"Неизвестный пакет в резервной копии."},
        {messages::overlapping_backup_entries, L"Пересекающиеся записи резервной копии."},
        {messages::extra_manifest_data, L"Лишние данные в манифесте."},
        {messages::unknown_or_repeated_package_file, L"Неизвестный или повторяющийся файл пакета."},
        {messages::saved_copy_damaged, L"Повреждён оригинал в резервной копии."},
        {messages::editor_version_changed,
         L"Версия Unity изменилась после создания резервной копии. Автоматическое восстановление отменено."},
        {messages::backup_file_list_damaged, L"Повреждён список файлов резервной копии."},
        {messages::too_many_backup_entries, L"Слишком много записей резервной копии."},
        {messages::saved_package_changed, L"Изменена резервная копия пакета: "},
        {messages::changed_since_install,
         L"После установки файл был изменён или удалён. Автоматическое восстановление отменено, чтобы не "
         L"потерять новые изменения: "},
        {messages::package_changed_since_install, L"Пакет изменён после установки: "},
        {messages::already_restored, L"Эта резервная копия уже восстановлена"},
        {messages::backup_made_on, L"\nРезервная копия от"},
        {messages::restore_rolled_back, L"\nВосстановление отменено; состояние до операции возвращено."},
        {messages::restore_rollback_failed, L"\nОшибка обратного отката:\n"},
        {messages::package_composition_changed, L"Состав пакетов изменился: "},
        {messages::backup_folder_line, L"\nРезервная копия: "},
        {messages::rollback_complete, L"\nВсе затронутые файлы возвращены в исходное состояние."},
        {messages::rollback_incomplete, L"\nОткат неполный:\n"},
        {messages::no_installed_backup, L"Не найдена резервная копия установленного перевода: "},
        {messages::unknown_option, L"Неизвестный или неполный параметр: "},
        {messages::out_of_memory, L"Недостаточно памяти."},
        {messages::program_crashed, L"Внутренняя ошибка программы; код исключения: "},
        {messages::quiet_without_operation,
         L"С параметром --quiet укажите операцию: --install, --uninstall, --restore, --discover или --inspect-packages."},
        {messages::elevation_failed, L"Не удалось получить права администратора."},
        {messages::path_missing, L"Не указан путь."},
        {messages::no_unity_found, L"Совместимая Unity не найдена."},
        {messages::restore_succeeded, L"Исходные файлы восстановлены и проверены. Сохраните работу и перезапустите Unity."},
        {messages::folder_open_failed, L"Не удалось открыть папку: "},
        {messages::folder_picker_failed, L"Не удалось открыть выбор папки."},
        {messages::version_choice_failed, L"Не удалось показать выбор версии."},
        {messages::version_program, L"Кельвейн"},
        {messages::version_unity, L"Unity"},
        {messages::version_catalogue_digest, L"SHA-256 каталога: "},
        {messages::session_drive_refused,
         L"Диск этой папки подключён только для вашего сеанса Windows и не виден копии программы с правами "
         L"администратора, а его путь определить не удалось. Выберите папку по сетевому пути (\\\\сервер\\папка) "
         L"или на локальном диске: "},
    };
    // Both sides become std::wstring because EXPECT_EQ on two wchar_t pointers would compare
    // addresses, not characters. Neither pointer may be null, as std::wstring cannot be built from
    // one. EXPECT lets the loop go on after a mismatch, so one run reports every changed text, and
    // each failure prints both strings, which is enough to find the row.
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.message), std::wstring(c.text));
}

// What a step that waited in vain for a held file adds to its message.
TEST(Messages, HeldFileAdviceNamesTheWindowsErrorCode)
{
    // 32 is ERROR_SHARING_VIOLATION. The result is three pieces in a row: held_file_code with its
    // leading line feed, the number in decimal, and held_file_close_programs, which brings the
    // full stop that ends the code's sentence. The table above checks the two constants apart;
    // this checks how they are joined, so an extra space or a second full stop between them would
    // show. The held-file tests call held_file_advice for their expected messages and would follow
    // such a change unnoticed, so the joined text is written out here. The leading line feed puts
    // the advice on a line of its own under the message and path it is added to.
    EXPECT_EQ(held_file_advice(32),
              L"\nКод ошибки Windows: 32. Файл или папка заняты другой программой: закройте Unity и другие "
              L"программы, которые могут их использовать, и повторите.");
}
