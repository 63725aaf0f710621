// Every text the program's own failures and outcome lines show the user, in one place that the code
// and its tests share. A text that names a value ends in ": " and the value follows.
#pragma once

namespace kelvane::messages {

// Paths, reading, digests, verified writes, payload and package trees
inline constexpr wchar_t relative_path_refused[] = L"Требуется абсолютный путь.";
// followed by the path as the user gave it, in «»
inline constexpr wchar_t path_unresolvable[] = L"Путь не распознан: ";
inline constexpr wchar_t path_through_link[] = L"Путь содержит символическую ссылку или junction: ";
inline constexpr wchar_t payload_damaged[] = L"Встроенные данные повреждены.";
inline constexpr wchar_t payload_empty[] = L"Встроенные данные пусты.";
inline constexpr wchar_t cannot_read[] = L"Не удалось прочитать: ";
inline constexpr wchar_t file_too_large[] = L"Файл слишком велик: ";
inline constexpr wchar_t read_error[] = L"Ошибка чтения: ";
inline constexpr wchar_t hard_linked_file[] =
    L"Файл имеет несколько жёстких ссылок и не будет изменён: ";
inline constexpr wchar_t sha256_failed[] = L"Ошибка SHA-256.";
inline constexpr wchar_t package_file_read_error[] = L"Ошибка чтения файла пакета: ";
inline constexpr wchar_t temporary_file_failed[] = L"Не удалось создать временный файл.";
inline constexpr wchar_t no_write_access[] = L"Нет доступа для записи: ";
inline constexpr wchar_t write_error[] = L"Ошибка записи: ";
inline constexpr wchar_t replace_failed[] = L"Не удалось заменить файл (возможно, он занят): ";
inline constexpr wchar_t digest_mismatch[] = L"Контрольная сумма не совпала: ";
inline constexpr wchar_t windows_file_system_error[] = L"Ошибка файловой системы Windows (";
inline constexpr wchar_t windows_error[] = L"Ошибка Windows.";
inline constexpr wchar_t out_of_memory[] = L"Недостаточно памяти.";
inline constexpr wchar_t copy_folder_exists[] = L"Папка временной копии уже существует.";
inline constexpr wchar_t file_changed_while_copying[] = L"Файл изменился при копировании: ";
inline constexpr wchar_t package_folder_missing[] = L"Папка пакета отсутствует: ";
inline constexpr wchar_t unsupported_file_type[] = L"Неподдерживаемый тип файла: ";
inline constexpr wchar_t package_move_failed[] = L"Не удалось переместить папку пакета: ";
// Added to the message of a step that waited in vain for a file or folder held by another program:
// held_file_code + the Windows error code + held_file_close_programs.
inline constexpr wchar_t held_file_code[] = L"\nКод ошибки Windows: ";
inline constexpr wchar_t held_file_close_programs[] =
    L". Файл или папка заняты другой программой: закройте Unity и другие программы, которые могут их "
    L"использовать, и повторите.";
// One installation or restore at a time, and none while the Unity Editor has the project open
inline constexpr wchar_t operation_running[] =
    L"Уже выполняется другая установка или восстановление перевода для этой папки. Дождитесь её окончания и "
    L"повторите: ";

// Unity installations and projects
inline constexpr wchar_t unity_exe_version_missing[] = L"Не найдена версия Unity.exe.";
inline constexpr wchar_t unity_exe_version_unreadable[] = L"Ошибка чтения версии Unity.exe.";
inline constexpr wchar_t product_version_missing[] = L"Не найдена версия продукта.";
inline constexpr wchar_t product_version_value_missing[] = L"Не найдена ProductVersion Unity.exe.";
inline constexpr wchar_t not_a_unity_folder[] = L"Выберите папку Unity с Editor/Unity.exe либо саму папку Editor.";
inline constexpr wchar_t unsupported_editor_version[] =
    L"Перевод предназначен только для Unity 6000.4.4f1. Найдена версия: ";
inline constexpr wchar_t not_a_project[] = L"Выбрана не папка Unity-проекта.";
inline constexpr wchar_t project_version_mismatch[] = L"Версия Unity-проекта не совпадает с выбранным редактором: ";
inline constexpr wchar_t project_open_in_unity[] =
    L"Проект открыт в Unity Editor. Закройте Unity Editor с этим проектом и повторите: ";

// Changes of an installation and their undo
inline constexpr wchar_t file_changed_during_install[] = L"Файл изменился во время установки.";
inline constexpr wchar_t file_appeared_during_install[] = L"Файл появился во время установки.";
inline constexpr wchar_t installed_package_changed[] = L"Файлы внедрённого пакета изменились: ";
inline constexpr wchar_t package_changed_during_restore[] = L"Пакет изменился во время восстановления: ";
inline constexpr wchar_t restored_file_check_failed[] = L"Ошибка проверки восстановленного файла.";
inline constexpr wchar_t added_file_delete_failed[] = L"Не удалось удалить добавленный файл: ";
inline constexpr wchar_t added_file_not_deleted[] = L"Добавленный файл не удалён.";
inline constexpr wchar_t changed_by_other_program[] = L"Файл изменён другой программой и оставлен как есть: ";
inline constexpr wchar_t invalid_backup_entry[] = L"Недопустимая запись резервной копии.";

// The package list, a project's packages and the package plan (its outcome lines follow a package name)
inline constexpr wchar_t package_list_unreadable[] = L"Не удалось прочитать встроенный список пакетов.";
// Bounds of a walk of a package's folders (files/trees.h), each + the file or folder that passed it.
inline constexpr wchar_t tree_file_too_large[] = L"Файл больше 1 ГиБ, такую папку пакета программа не копирует: ";
inline constexpr wchar_t tree_too_large[] =
    L"Файлы папки пакета вместе больше 4 ГиБ, такую папку программа не копирует; предел пройден на файле: ";
inline constexpr wchar_t tree_too_deep[] = L"Папки вложены глубже 64 уровней, такую папку пакета программа не обходит: ";
inline constexpr wchar_t package_file_list_damaged[] = L"Повреждён список файлов пакета.";
inline constexpr wchar_t unknown_embedded_package[] = L"Неизвестный пакет во встроенных данных.";
inline constexpr wchar_t invalid_package_file_path[] = L"Недопустимый путь файла пакета.";
inline constexpr wchar_t embedded_package_file_damaged[] = L"Повреждён встроенный файл пакета: ";
inline constexpr wchar_t package_list_empty[] = L"Список пакетов пуст.";
inline constexpr wchar_t lock_dependencies_unreadable[] = L"Не удалось прочитать зависимости в packages-lock.json.";
// A JSON file: json_syntax_error + its path + json_line + the line + json_column + the column + ".";
// json_damaged + its path for anything else the parser refuses.
inline constexpr wchar_t json_syntax_error[] = L"Ошибка синтаксиса JSON: ";
inline constexpr wchar_t json_line[] = L"\nСтрока: ";
inline constexpr wchar_t json_column[] = L", столбец: ";
inline constexpr wchar_t json_damaged[] = L"Повреждён файл JSON: ";
// followed by the file
inline constexpr wchar_t json_utf16[] = L"Файл сохранён в кодировке UTF-16; сохраните его в UTF-8: ";
inline constexpr wchar_t json_empty[] = L"Файл пуст: ";
// The entry of a package in packages-lock.json, followed by the package's name (and the field,
// "\"<field>\" — <package>")
inline constexpr wchar_t lock_entry_not_object[] = L"Запись пакета в Packages/packages-lock.json должна быть объектом: ";
inline constexpr wchar_t lock_field_missing[] = L"В записи пакета в Packages/packages-lock.json нет поля: ";
inline constexpr wchar_t lock_field_not_text[] = L"Поле записи пакета в Packages/packages-lock.json должно быть строкой: ";
inline constexpr wchar_t file_expected[] = L"Ожидался файл: ";
inline constexpr wchar_t package_sources_changed[] = L"Изменились исходные файлы пакета: ";
inline constexpr wchar_t package_translation_check_failed[] = L"Ошибка проверки перевода пакета: ";
inline constexpr wchar_t file_changed_while_saving[] = L"Файл изменился при резервировании: ";
inline constexpr wchar_t changed_file_in_package[] = L"В пакете найден изменённый файл: ";
inline constexpr wchar_t package_file_changed_while_planning[] = L"Файл пакета изменился во время подготовки: ";
inline constexpr wchar_t package_source_missing_or_different[] = L"Исходная копия пакета не найдена или отличается: ";
inline constexpr wchar_t lock_file_needed[] = L"Для выбора активного пакета требуется Packages/packages-lock.json: ";
inline constexpr wchar_t packages_need_project[] = L"Для перевода пакетов укажите Unity-проект.";
// An installation's outcome for a package, after "<name> <version> — " (package_line)
inline constexpr wchar_t note_package_json_differs[] = L"пропущен, отличается package.json";
inline constexpr wchar_t note_files_updated[] = L"обновлено файлов: ";
inline constexpr wchar_t note_already_installed[] = L"перевод уже установлен";
inline constexpr wchar_t note_project_copy[] = L"перевод в копии пакета проекта";
// How a package stands that lies neither in Packages nor in a confirmed cache folder, after
// "<name> <version> — ", in the inspection report and in an installation's result
inline constexpr wchar_t package_not_found[] = L"пакет с проверенным отпечатком не найден";
inline constexpr wchar_t package_not_downloaded[] =
    L"проект использует эту версию, но Unity ещё не загрузил пакет в Library/PackageCache: откройте проект в "
    L"Unity один раз";
inline constexpr wchar_t package_builtin_in_editor[] =
    L"проект использует эту версию из встроенных пакетов Unity; их файлы проверяются при установке";
inline constexpr wchar_t package_without_lock_file[] =
    L"папка в Library/PackageCache есть, но нет Packages/packages-lock.json: откройте проект в Unity один раз, "
    L"и он запишет, какие версии пакетов использует проект";
inline constexpr wchar_t package_not_in_lock_file[] =
    L"папка в Library/PackageCache есть, но в packages-lock.json пакета нет: проект его не использует";
// package_locked + the version and source the lock file names + package_translated_for + the list's version
inline constexpr wchar_t package_locked[] = L"в packages-lock.json: ";
inline constexpr wchar_t locked_from_registry[] = L" из реестра пакетов";
inline constexpr wchar_t locked_builtin[] = L", встроенный пакет Unity";
inline constexpr wchar_t locked_from_git[] = L"из git";
inline constexpr wchar_t locked_from_local_folder[] = L"из локальной папки";
inline constexpr wchar_t locked_from_tarball[] = L"из локального архива";
inline constexpr wchar_t locked_from_embedded[] = L"из папки Packages проекта";
inline constexpr wchar_t locked_from_other_source[] = L"из неизвестного источника: ";
inline constexpr wchar_t package_translated_for[] = L"; версия перевода: ";

// The backup folder, the manifest and the restore
inline constexpr wchar_t backup_name_failed[] = L"Не удалось создать имя папки резервной копии.";
inline constexpr wchar_t backup_out_of_place[] =
    L"Резервная копия восстанавливается только из папки KelvaneBackups рядом с Editor той установки Unity, для "
    L"которой она создана: ";
inline constexpr wchar_t backup_untrusted[] =
    L"Резервная копия могла быть изменена другим пользователем и не будет восстановлена: ";
// What follows the folder in that refusal: why, with the accounts, then " — " and the file or folder.
inline constexpr wchar_t backup_owned_by_other[] = L"\nВладелец — не администратор и не эта учётная запись: ";
inline constexpr wchar_t backup_writable_by_others[] = L"\nИзменять могут и другие учётные записи: ";
inline constexpr wchar_t backup_replaced_while_checked[] = L"\nПапка заменена во время проверки.";
inline constexpr wchar_t backup_untrusted_remedy[] =
    L"\nРезервной копии, созданной прежней версией программы или установкой без прав администратора, запуск с "
    L"правами администратора не доверяет: восстановите её без прав администратора, если файлы принадлежат вам, "
    L"или выберите резервную копию, созданную установкой с правами администратора.";
inline constexpr wchar_t unknown_backup_format[] = L"Неизвестный формат резервной копии.";
inline constexpr wchar_t manifest_damaged[] = L"Повреждён манифест резервной копии.";
inline constexpr wchar_t manifest_sequence_exhausted[] =
    L"Повреждён манифест резервной копии: номер установки не оставляет места следующей: ";
inline constexpr wchar_t manifest_not_utf8[] = L"Повреждён манифест резервной копии: текст поля не в кодировке UTF-8.";
// followed by the file (manifest.txt, status.txt)
inline constexpr wchar_t record_not_utf8[] =
    L"Файл резервной копии повреждён (его текст не в кодировке UTF-8): ";
inline constexpr wchar_t backup_entry_damaged[] = L"Повреждена запись резервной копии.";
inline constexpr wchar_t backup_path_damaged[] = L"Повреждён путь в резервной копии.";
inline constexpr wchar_t standard_file_path_damaged[] = L"Повреждён путь штатного файла.";
inline constexpr wchar_t absent_mark_damaged[] = L"Повреждена отметка отсутствующего файла.";
inline constexpr wchar_t installed_digest_damaged[] = L"Повреждена контрольная сумма.";
inline constexpr wchar_t package_copy_list_damaged[] = L"Повреждён список пакетных копий.";
inline constexpr wchar_t unknown_package_copy[] = L"Неизвестный пакет в резервной копии.";
inline constexpr wchar_t overlapping_backup_entries[] = L"Пересекающиеся записи резервной копии.";
inline constexpr wchar_t extra_manifest_data[] = L"Лишние данные в манифесте.";
inline constexpr wchar_t unknown_or_repeated_package_file[] = L"Неизвестный или повторяющийся файл пакета.";
inline constexpr wchar_t saved_copy_damaged[] = L"Повреждён оригинал в резервной копии.";
inline constexpr wchar_t editor_version_changed[] =
    L"Версия Unity изменилась после создания резервной копии. Автоматическое восстановление отменено.";
inline constexpr wchar_t backup_file_list_damaged[] = L"Повреждён список файлов резервной копии.";
inline constexpr wchar_t too_many_backup_entries[] = L"Слишком много записей резервной копии.";
inline constexpr wchar_t saved_package_changed[] = L"Изменена резервная копия пакета: ";
inline constexpr wchar_t changed_since_install[] =
    L"После установки файл был изменён или удалён. Автоматическое восстановление отменено, чтобы не потерять "
    L"новые изменения: ";
inline constexpr wchar_t package_changed_since_install[] = L"Пакет изменён после установки: ";
inline constexpr wchar_t restore_rolled_back[] = L"\nВосстановление отменено; состояние до операции возвращено.";
inline constexpr wchar_t restore_rollback_failed[] = L"\nОшибка обратного отката:\n";
inline constexpr wchar_t status_not_a_file[] = L"Файл состояния резервной копии не является обычным файлом: ";
inline constexpr wchar_t not_a_backup_folder[] =
    L"Это не папка резервной копии Кельвейна: в ней нет manifest.txt. Выберите папку из KelvaneBackups рядом с "
    L"Editor: ";
// A backup already put back: a space, when, ".", then the backup described (after a space, its date
// and time, ": " and its folder).
inline constexpr wchar_t already_restored[] = L"Эта резервная копия уже восстановлена";
inline constexpr wchar_t backup_made_on[] = L"\nРезервная копия от";
inline constexpr wchar_t no_installed_backup[] = L"Не найдена резервная копия установленного перевода: ";

// The uninstall: every finished installation into a Unity installation undone, newest first. What
// an undo left as it found it is named by one of the kept_ lines.
inline constexpr wchar_t kept_file_changed[] = L"Оставлен как есть, изменён после установки: ";
inline constexpr wchar_t kept_file_missing[] = L"Не восстановлен, удалён после установки: ";
inline constexpr wchar_t kept_project_missing[] = L"Не восстановлены файлы проекта, он перемещён или удалён: ";
inline constexpr wchar_t kept_package_changed[] = L"Оставлен как есть пакет, изменённый после установки: ";
inline constexpr wchar_t uninstall_nothing_installed[] = L"Установленного перевода нет; ничего не изменено: ";
inline constexpr wchar_t uninstall_succeeded[] =
    L"Перевод удалён полностью, исходные файлы проверены. Сохраните работу и перезапустите Unity.";
inline constexpr wchar_t uninstall_succeeded_changes_kept[] =
    L"Перевод удалён; изменённое после установки оставлено как есть и названо ниже. Сохраните работу и "
    L"перезапустите Unity.";
inline constexpr wchar_t uninstall_undone_backup[] = L"Отменена установка: ";
inline constexpr wchar_t uninstall_editor[] = L"\n  Unity: ";
inline constexpr wchar_t uninstall_project[] = L"\n  Проект: ";
inline constexpr wchar_t uninstall_stopped[] = L"Удаление перевода остановлено: ";
// What an installation that was ended before its status file left, finished before a run's own work.
inline constexpr wchar_t interrupted_rolled_back[] = L"Отменены изменения прерванной установки: ";
inline constexpr wchar_t interrupted_removed[] = L"Удалена папка прерванной установки, которая ещё ничего не изменила: ";
// ... and each folder it had made in its project (its record and its prepared package copies)
inline constexpr wchar_t interrupted_project_part_removed[] = L"Удалена папка прерванной установки в проекте: ";
// ... or a prepared package copy left there because it no longer holds what the installation made
inline constexpr wchar_t interrupted_prepared_copy_left[] =
    L"Оставлена папка прерванной установки в проекте: она не совпадает с подготовленной копией пакета: ";
// A backup in the administrators' backup root that another account could have written: it is
// never restored, and the uninstall names it (in its result on a line of its own, and in the log).
inline constexpr wchar_t backup_passed_over[] = L"Пропущена резервная копия, которую мог изменить другой пользователь: ";
inline constexpr wchar_t uninstall_left_to_undo[] =
    L"\nОстались установленными (удалите их, устранив причину, повторным запуском --uninstall):\n";
// Files of this build's translation in place with no record of their installation (the backups
// deleted, or the status.txt of the one that wrote them damaged): the uninstall removes those that
// hold byte for byte what this build writes, and says so, one line each.
inline constexpr wchar_t uninstall_without_record[] =
    L"Перевод удалён без записи об установке: удалены файлы, совпадающие байт в байт с файлами этой сборки. Что "
    L"было на их месте до установки, вернуть нельзя. Сохраните работу и перезапустите Unity.";
inline constexpr wchar_t uninstall_removed_unrecorded[] = L"\nУдалён файл перевода без записи об установке: ";
inline constexpr wchar_t uninstall_kept_differing[] = L"\nОставлен как есть, не совпадает с файлом этой сборки: ";
// A backup whose status.txt tells no state: never undone from, named by the uninstall.
inline constexpr wchar_t uninstall_damaged_status[] =
    L"\nНе использована резервная копия с повреждённым status.txt (сохранённое в ней осталось в ней): ";
// A project that holds files of this build's translation with no record left to undo them: the
// uninstall ends with 1 while it is left.
inline constexpr wchar_t uninstall_project_without_record[] =
    L"\nВ проекте остались файлы перевода без записи об установке, отменить их нельзя: ";

// The install transaction
inline constexpr wchar_t package_composition_changed[] = L"Состав пакетов изменился: ";
// Before the backup folder is made: "На диске недостаточно места для резервной копии и копий пакетов;
// нужно МБ: <n>, свободно МБ: <n>; папка: <folder on that volume>".
inline constexpr wchar_t not_enough_space[] = L"На диске недостаточно места для резервной копии и копий пакетов; нужно МБ: ";
inline constexpr wchar_t not_enough_space_free[] = L", свободно МБ: ";
inline constexpr wchar_t not_enough_space_folder[] = L"; папка: ";
inline constexpr wchar_t backup_folder_line[] = L"\nРезервная копия: ";
inline constexpr wchar_t already_installed[] = L"Перевод этой версии уже установлен; ничего не изменено.";
// One line for each file of this build's translation that an installation found in place with no
// record of its installation, and recorded in its backup as one it added.
inline constexpr wchar_t install_recorded_found_file[] =
    L"\nФайл перевода был на месте без записи об установке; записан как добавленный этой установкой: ";
inline constexpr wchar_t rollback_complete[] = L"\nВсе затронутые файлы возвращены в исходное состояние.";
inline constexpr wchar_t rollback_incomplete[] = L"\nОткат неполный:\n";

// The command line, the dialogue and the shell
// "--help": the commands, the options and the exit codes
inline constexpr wchar_t usage[] =
    L"Кельвейн — русский перевод интерфейса Unity Editor 6000.4.4f1.\n"
    L"Без параметров программа ведёт диалог в окнах.\n\n"
    L"Kelvane.exe --install --path <папка Unity или Editor> [--project <проект>] [--packages] "
    L"[--allow-other-version]\n"
    L"    установить перевод; резервная копия — в KelvaneBackups рядом с Editor\n"
    L"Kelvane.exe --restore --path <папка резервной копии>\n"
    L"    вернуть файлы, какими они были до установки\n"
    L"Kelvane.exe --restore --path <папка Unity или Editor>\n"
    L"    вернуть файлы последней завершённой установки в эту Unity\n"
    L"Kelvane.exe --uninstall --path <папка Unity или Editor>\n"
    L"    удалить перевод полностью: отменить все завершённые установки в эту Unity, начиная с последней\n"
    L"Kelvane.exe --uninstall --path <проект>\n"
    L"    удалить перевод из проекта: отменить его часть всех завершённых установок, начиная с последней\n"
    L"Kelvane.exe --discover [--allow-other-version]\n"
    L"    перечислить подходящие установки Unity\n"
    L"Kelvane.exe --inspect-packages --path <проект>\n"
    L"    показать состояние пакетов проекта\n"
    L"Kelvane.exe --status --path <папка Unity или Editor>\n"
    L"    показать резервные копии этой Unity, новые первыми, и чей каталог перевода установлен\n"
    L"Kelvane.exe --status --path <проект>\n"
    L"    показать записи проекта о его части установок, новые первыми\n"
    L"Kelvane.exe --version\n"
    L"    показать версию программы, версию Unity и SHA-256 встроенного каталога\n"
    L"Kelvane.exe --help (или /?)\n"
    L"    эта справка\n\n"
    L"--project — также установить расширение меню в Unity-проект;\n"
    L"--packages — также перевести пакеты проекта;\n"
    L"--allow-other-version — согласие на установку в другую версию Unity;\n"
    L"--quiet — не показывать окна;\n"
    L"--report <файл> — записать код выхода и результат в файл (UTF-8);\n"
    L"--log <файл> — дописать журнал запуска в файл (UTF-8); журнал установки, восстановления и удаления\n"
    L"    пишется и в log.txt её резервной копии.\n\n"
    L"Коды выхода: 0 — успех, 1 — ошибка, 2 — отменено пользователем,\n"
    L"1618 — для этой папки уже выполняется другая установка или восстановление.";
// followed by the parameter and "."
inline constexpr wchar_t unknown_option[] = L"Неизвестный или неполный параметр: ";
// followed by the exception code and "."
inline constexpr wchar_t program_crashed[] = L"Внутренняя ошибка программы; код исключения: ";
inline constexpr wchar_t quiet_without_operation[] =
    L"С параметром --quiet укажите операцию: --install, --uninstall, --restore, --discover или --inspect-packages.";
inline constexpr wchar_t elevation_failed[] = L"Не удалось получить права администратора.";
inline constexpr wchar_t path_missing[] = L"Не указан путь.";
inline constexpr wchar_t no_unity_found[] = L"Совместимая Unity не найдена.";
inline constexpr wchar_t restore_succeeded[] =
    L"Исходные файлы восстановлены и проверены. Сохраните работу и перезапустите Unity.";
inline constexpr wchar_t folder_open_failed[] = L"Не удалось открыть папку: ";
inline constexpr wchar_t folder_picker_failed[] = L"Не удалось открыть выбор папки.";
inline constexpr wchar_t version_choice_failed[] = L"Не удалось показать выбор версии.";
// The dialogue's questions: each a main text, the text below it, and buttons named by what they do;
// "Выход" ends the dialogue, as Esc and the close box do.
inline constexpr wchar_t exit_button[] = L"Выход";
inline constexpr wchar_t question_failed[] = L"Не удалось показать вопрос.";
inline constexpr wchar_t first_question_heading[] = L"Что сделать?";
inline constexpr wchar_t first_question_content[] =
    L"Кельвейн устанавливает русский перевод интерфейса Unity 6000.4.4f1 и возвращает исходные файлы из "
    L"резервной копии.";
inline constexpr wchar_t install_button[] = L"Установить перевод";
inline constexpr wchar_t restore_button[] = L"Восстановить из резервной копии";
inline constexpr wchar_t instructions_button[] = L"Показать инструкцию";
inline constexpr wchar_t version_heading[] = L"Выберите версию Unity";
inline constexpr wchar_t version_content[] =
    L"Перевод подготовлен для Unity 6000.4.4f1. На другую версию Unity его можно установить только с отдельного "
    L"согласия: совместимость с ней не проверена.";
inline constexpr wchar_t supported_version_button[] = L"Unity 6000.4.4f1";
inline constexpr wchar_t other_versions_button[] = L"Другая версия";
// "Найдена Unity" and the version with ":", the editor folder below it.
inline constexpr wchar_t found_heading[] = L"Найдена Unity";
inline constexpr wchar_t choose_found_button[] = L"Выбрать эту установку";
inline constexpr wchar_t other_folder_button[] = L"Указать другую папку";
inline constexpr wchar_t editor_picker_title[] = L"Укажите папку Unity или папку Editor";
// An editor of another version after "Unity 6000.4.4f1": unsupported_editor_version and the version
// as the main text, this below it; back to the choice of the editor, or on as "Другие".
inline constexpr wchar_t other_version_found[] =
    L"Выберите другую папку с Unity 6000.4.4f1 или установите перевод на эту версию без подтверждённой "
    L"совместимости: Кельвейн попросит отдельного согласия.";
inline constexpr wchar_t choose_other_folder_button[] = L"Выбрать другую папку";
// A folder that a step of the dialogue refused: this heading, the folder and why below it, then
// choose_other_folder_button.
inline constexpr wchar_t refused_folder_heading[] = L"Эта папка не подходит:";
inline constexpr wchar_t as_other_version_button[] = L"Установить на эту версию";
inline constexpr wchar_t consent_heading[] = L"Выбрана версия: ";
inline constexpr wchar_t consent_content[] =
    L"Перевод и расширение меню подготовлены для Unity 6000.4.4f1. На другой версии совместимость не проверена: "
    L"часть подписей может остаться английской или отображаться неверно; расширение меню может вызвать ошибки "
    L"компиляции, возможны ошибки редактора.\n\nСохраните работу. До замены будет создана резервная копия; "
    L"вернуть исходные файлы можно этой же программой.\n\nВы согласны продолжить установку на свой риск?";
inline constexpr wchar_t consent_button[] = L"Продолжить на свой риск";
inline constexpr wchar_t project_heading[] = L"Также установить перевод меню и инспекторов в Unity-проект?";
inline constexpr wchar_t project_content[] =
    L"Расширение меню (KelvaneMenuFix.cs) будет помещено в папку Assets/Editor проекта. Для выбранного проекта "
    L"можно также перевести его пакеты.";
inline constexpr wchar_t choose_project_button[] = L"Выбрать проект";
inline constexpr wchar_t no_project_button[] = L"Без проекта";
inline constexpr wchar_t project_picker_title[] = L"Выберите корень Unity-проекта";
// The projects Unity Hub lists for the editor's version, one button each (the folder's name), their
// paths below the main text.
inline constexpr wchar_t hub_projects_heading[] = L"Выберите Unity-проект";
inline constexpr wchar_t hub_projects_content[] = L"Проекты из списка Unity Hub для версии";
// The picker instead of the listed projects or backups.
inline constexpr wchar_t another_folder_button[] = L"Другая папка…";
inline constexpr wchar_t packages_heading[] = L"Установить перевод пакетов этого проекта?";
inline constexpr wchar_t packages_content[] =
    L"Кельвейн проверит версии и файлы пакетов. Пакеты из реестра пакетов Unity и встроенные пакеты станут "
    L"локальными копиями в папке Packages проекта; их версии будут закреплены до восстановления. Уже переведённые "
    L"файлы будут обновлены, прежние версии сохранятся в резервной копии.";
inline constexpr wchar_t packages_button[] = L"Перевести пакеты";
inline constexpr wchar_t no_packages_button[] = L"Без пакетов";
inline constexpr wchar_t unity_open_heading[] = L"Проект открыт в Unity Editor:";
inline constexpr wchar_t unity_open_content[] =
    L"Сохраните работу, закройте Unity Editor с этим проектом и нажмите «Повторить».";
inline constexpr wchar_t retry_button[] = L"Повторить";
// The progress window's line for each step of an installation, a restore or an uninstall; a step
// that works on a package names it after a space.
inline constexpr wchar_t progress_checking[] = L"Проверка файлов…";
inline constexpr wchar_t progress_preparing_packages[] = L"Подготовка пакетов…";
inline constexpr wchar_t progress_backup[] = L"Создание резервной копии…";
inline constexpr wchar_t progress_replacing_files[] = L"Замена файлов…";
inline constexpr wchar_t progress_moving_packages[] = L"Перенос копии пакета…";
inline constexpr wchar_t progress_restoring_files[] = L"Восстановление файлов…";
inline constexpr wchar_t progress_verifying[] = L"Проверка перенесённых пакетов…";
// The progress window's line while a step waits for a held file, the file's name after a space.
inline constexpr wchar_t held_file_waiting[] = L"Файл занят другой программой, ожидание…";
// Below a failure because another program held a file past the wait, which comes before any change.
inline constexpr wchar_t held_file_nothing_changed[] =
    L"Ничего не изменено. Закройте программу, которая держит файл, и нажмите «Повторить».";
inline constexpr wchar_t summary_heading[] = L"Установить перевод в:";
// The summary below its heading: the editor folder; summary_project and the project; the packages
// (summary_packages and the supported packages the project's packages-lock.json lists, joined by
// ", ", with "."; summary_packages_unknown when it lists none or cannot be read); then the backup,
// the advice and the question.
inline constexpr wchar_t summary_project[] = L"Расширение меню — в проект:";
inline constexpr wchar_t summary_packages[] = L"Переводы пакетов проекта, если их версия и файлы совпадут: ";
inline constexpr wchar_t summary_packages_unknown[] =
    L"Дополнительно будут установлены переводы совместимых пакетов проекта.";
inline constexpr wchar_t summary_backup[] = L"До замены будет создана отдельная папка KelvaneBackups рядом с Editor.";
inline constexpr wchar_t summary_advice[] = L"Сохраните работу. После установки перезапустите Unity самостоятельно.";
inline constexpr wchar_t summary_question_text[] = L"Продолжить?";
inline constexpr wchar_t summary_button[] = L"Установить";
// Back to the choice of the project from the summary.
inline constexpr wchar_t back_button[] = L"Назад";
inline constexpr wchar_t backup_picker_title[] = L"Выберите папку резервной копии с manifest.txt";
// The backups of the discovered Unity installations that can be restored, before the picker: each
// by its date and time with what it restores below the main text, a button each (its date and
// time), then another_folder_button for the picker.
inline constexpr wchar_t backup_list_heading[] = L"Выберите резервную копию для восстановления";
inline constexpr wchar_t backup_list_content[] = L"Резервные копии установленного перевода, новые первыми:";
// The restore's confirmation: the backup by its date and time (after a space, with "?"), what it
// restores, the backup folder in the details.
inline constexpr wchar_t restore_heading[] = L"Восстановить исходные файлы из резервной копии от";
inline constexpr wchar_t restore_advice[] = L"Перед операцией сохраните работу и закройте Unity.";
inline constexpr wchar_t restore_confirm_button[] = L"Восстановить";
// A picked Unity folder without a finished installation whose interrupted installations a restore by
// that folder finishes; each backup folder follows on a line of its own.
inline constexpr wchar_t interrupted_heading[] = L"Завершить прерванную установку перевода?";
inline constexpr wchar_t interrupted_content[] =
    L"Установка перевода в эту папку Unity была прервана. Кельвейн отменит то, что она успела изменить, а папку "
    L"установки, которая ещё ничего не изменила, удалит:";
inline constexpr wchar_t interrupted_confirm_button[] = L"Завершить";
// More than one finished installation in the chosen Unity installation: the count, ")", its folder.
inline constexpr wchar_t several_installations[] = L"В эту установку Unity перевод установлен несколько раз (";
inline constexpr wchar_t complete_removal_button[] = L"Удалить перевод полностью";
inline constexpr wchar_t undo_newest_button[] = L"Отменить только последнюю установку";
// The lines that describe a backup.
inline constexpr wchar_t backup_of_editor[] = L"Unity: ";
inline constexpr wchar_t backup_of_project[] = L"Проект: ";
inline constexpr wchar_t backup_package_copies[] = L"Копии пакетов в Packages: ";
inline constexpr wchar_t backup_folder_heading[] = L"Резервная копия:\n";
// The restore's result in its dialog: the heading, the advice, and the backup behind "Подробности".
inline constexpr wchar_t restore_result_heading[] = L"Исходные файлы восстановлены и проверены.";
inline constexpr wchar_t restore_result_advice[] = L"Сохраните работу и перезапустите Unity.";
inline constexpr wchar_t restored_backup_heading[] = L"Восстановлено из резервной копии от";
inline constexpr wchar_t open_backup_button[] = L"Открыть папку резервной копии";
inline constexpr wchar_t details_button[] = L"Подробности";
inline constexpr wchar_t hide_details_button[] = L"Скрыть подробности";
// The lines of "--version": the name and the program's version, "Unity" and the editor version it
// serves (each joined by a space), and the digest of the embedded catalogue.
inline constexpr wchar_t version_program[] = L"Кельвейн";
inline constexpr wchar_t version_unity[] = L"Unity";
inline constexpr wchar_t version_catalogue_digest[] = L"SHA-256 каталога: ";
inline constexpr wchar_t session_drive_refused[] =
    L"Диск этой папки подключён только для вашего сеанса Windows и не виден копии программы с правами "
    L"администратора, а его путь определить не удалось. Выберите папку по сетевому пути (\\\\сервер\\папка) или "
    L"на локальном диске: ";

// The entry of the installation in Settings → Apps (Programs and Features). The publisher is
// version_program.
inline constexpr wchar_t apps_display_name[] = L"Кельвейн — русский перевод Unity 6000.4.4f1 (";
inline constexpr wchar_t apps_entry_not_written[] = L"\nЗапись в списке приложений Windows не создана: ";
// What the end of an operation did to the entry and to the uninstaller program it runs.
inline constexpr wchar_t apps_entry_written[] = L"\nЗапись в списке приложений Windows обновлена; программа удаления: ";
inline constexpr wchar_t apps_entry_removed[] =
    L"\nЗапись в списке приложений Windows удалена: установленного перевода не осталось.";
// After it, a place the Unity folder was moved from.
inline constexpr wchar_t apps_entry_of_moved_unity_removed[] =
    L"\nПапка Unity перенесена; удалена запись в списке приложений Windows её прежнего места: ";
inline constexpr wchar_t kept_program_removed[] = L"\nПрограмма удаления удалена: ";
inline constexpr wchar_t kept_program_removed_after_exit[] = L"\nПрограмма удаления будет удалена после завершения: ";
inline constexpr wchar_t kept_program_not_removed_line[] = L"\nПрограмма удаления не удалена: ";
inline constexpr wchar_t apps_entry_not_settled[] = L"\nЗапись в списке приложений Windows не обновлена: ";
inline constexpr wchar_t kept_program_not_removed[] = L"Не удалось удалить программу удаления после завершения.";
// The copy of the program that an earlier build kept in <Unity folder>\KelvaneBackups for the entry
// the run rewrote or removed.
inline constexpr wchar_t earlier_program_removed[] = L"\nУдалена копия программы удаления, оставленная прежней версией: ";
inline constexpr wchar_t earlier_program_untrusted[] =
    L"\nКопия программы удаления, оставленная прежней версией, могла быть изменена другим пользователем и не удалена: ";
inline constexpr wchar_t earlier_program_not_removed[] =
    L"\nНе удалось удалить копию программы удаления, оставленную прежней версией: ";
inline constexpr wchar_t kept_program_untrusted[] =
    L"Программа удаления могла быть изменена другим пользователем, запись в списке приложений Windows не записана: ";
inline constexpr wchar_t known_folder_unknown[] = L"Не удалось определить папку программ Windows.";
inline constexpr wchar_t registry_write_failed[] = L"Не удалось записать в реестр Windows: ";
inline constexpr wchar_t apps_entry_of_missing_unity_removed[] =
    L"Папки Unity больше нет; её запись в списке приложений Windows удалена: ";
// After it, each project that still holds its part of an installation, and the command that undoes it.
inline constexpr wchar_t project_left_translated[] = L"\nВ проекте остался перевод этой установки: ";
inline constexpr wchar_t project_uninstall_command[] = L"\nУдалить его из проекта командой: ";

// "--status": the installation, its catalogue and its backups, newest first
inline constexpr wchar_t status_installation[] = L"Установка Unity: ";
// "--status" of a project: the records of its part of installations kept in its KelvaneBackups
inline constexpr wchar_t status_project_records[] = L"Проект Unity: ";
inline constexpr wchar_t status_catalogue_this_build[] = L"Каталог перевода: этой сборки.";
inline constexpr wchar_t status_catalogue_other[] = L"Каталог перевода: ru.po есть, но не этой сборки.";
inline constexpr wchar_t status_catalogue_missing[] = L"Каталог перевода: не установлен.";
// Files of this build's translation in place that no backup of a finished installation records:
// the heading, a line for each file ("  " + the file), and what the uninstall and the install do.
inline constexpr wchar_t status_without_record[] = L"Файлы перевода этой сборки на месте, но записи об их установке нет:\n";
inline constexpr wchar_t status_without_record_advice[] =
    L"Удаление перевода (--uninstall) удалит их, установка (--install) запишет их в новую резервную копию.";
inline constexpr wchar_t status_no_backups[] = L"Резервных копий нет.";
inline constexpr wchar_t status_backups[] = L"Резервные копии, новые первыми:";
inline constexpr wchar_t status_backup[] = L"Резервная копия: ";
inline constexpr wchar_t status_made[] = L"  Создана: ";
// A backup's state in words, one for each value of its status.txt; an unknown value follows
// status_state.
inline constexpr wchar_t status_state[] = L"  Состояние: неизвестное значение status.txt: ";
inline constexpr wchar_t status_state_missing[] = L"  Состояние: установка прервана, нет status.txt";
// followed by the status file
inline constexpr wchar_t status_state_damaged[] = L"  Состояние: повреждено, status.txt не в кодировке UTF-8: ";
// followed by the status file: it is empty, holds more than one line, or its line lacks its line feed
inline constexpr wchar_t status_state_not_one_line[] =
    L"  Состояние: повреждено, в status.txt не одна строка состояния: ";
inline constexpr wchar_t status_state_installed[] = L"  Состояние: перевод установлен";
inline constexpr wchar_t status_state_restored[] = L"  Состояние: восстановлена, исходные файлы возвращены";
inline constexpr wchar_t status_state_restored_changes_kept[] =
    L"  Состояние: восстановлена, изменённое после установки оставлено как есть";
inline constexpr wchar_t status_state_rolled_back[] = L"  Состояние: установка не удалась, все изменения отменены";
inline constexpr wchar_t status_state_rollback_incomplete[] = L"  Состояние: установка не удалась, откат неполный";
inline constexpr wchar_t status_project[] = L"  Проект: ";
inline constexpr wchar_t status_no_project[] = L"  Проект: нет";
inline constexpr wchar_t status_package_copies[] = L"  Копии пакетов: ";
inline constexpr wchar_t status_no_package_copies[] = L"  Копии пакетов: нет";
inline constexpr wchar_t status_build[] = L"  Сборка: ";
inline constexpr wchar_t status_build_unknown[] = L"  Сборка: неизвестна";
inline constexpr wchar_t status_files_in_place[] = L"  Установленные файлы: на месте";
inline constexpr wchar_t status_files_changed[] = L"  Установленные файлы изменены или удалены: ";
// Instead of the files' line for a backup restored or rolled back: its files were put back.
inline constexpr wchar_t status_files_put_back[] = L"  Установленные файлы: возвращены в исходное состояние";
inline constexpr wchar_t status_manifest_unreadable[] = L"  Манифест не прочитан: ";

// The lines of a run's log (log.txt in the backup folder, the file of "--log")
inline constexpr wchar_t log_program[] = L"Версия программы Кельвейн: ";
inline constexpr wchar_t log_command_line[] = L"Командная строка: ";
inline constexpr wchar_t log_checked_editor[] = L"Проверена Unity, версия: ";
inline constexpr wchar_t log_in_folder[] = L", папка: ";
inline constexpr wchar_t log_checked_project[] = L"Проверен проект: ";
inline constexpr wchar_t log_checked_backup[] = L"Проверена резервная копия: ";
inline constexpr wchar_t log_backup_folder[] = L"Папка резервной копии: ";
inline constexpr wchar_t log_writing_file[] = L"Запись файла: ";
inline constexpr wchar_t log_restoring_file[] = L"Возврат файла: ";
// after the file of a write or a return: the SHA-256 it held and the one it gets ("-": no file)
inline constexpr wchar_t log_found_state[] = L"; было: ";
inline constexpr wchar_t log_written_state[] = L"; стало: ";
// the account the run runs as, then whether it runs with administrator rights
inline constexpr wchar_t log_account[] = L"Учётная запись: ";
inline constexpr wchar_t log_elevated[] = L"; с правами администратора";
inline constexpr wchar_t log_not_elevated[] = L"; без прав администратора";
inline constexpr wchar_t log_permissions_set[] =
    L"Заданы владелец и права доступа (владелец — Администраторы; полный доступ — SYSTEM и Администраторы, чтение — "
    L"Пользователи): ";
inline constexpr wchar_t log_program_kept[] = L"Сохранена копия программы: ";
inline constexpr wchar_t log_program_kept_already[] = L"Копия программы уже сохранена: ";

inline constexpr wchar_t log_moving_package[] = L"Перенос папки пакета: ";
inline constexpr wchar_t log_moving_to[] = L"; куда: ";
inline constexpr wchar_t log_undoing[] = L"Откат: ";
inline constexpr wchar_t log_held_file_wait[] = L"Ожидание файла или папки, занятых другой программой, мс: ";
inline constexpr wchar_t log_held_file_error[] = L"; код ошибки Windows: ";
inline constexpr wchar_t log_apps_entry[] = L"Запись в списке приложений Windows: ";
inline constexpr wchar_t log_apps_entry_removed[] = L"Удалена запись в списке приложений Windows: ";
inline constexpr wchar_t log_kept_program_removed[] = L"Удалена программа удаления: ";
inline constexpr wchar_t log_result[] = L"Результат: ";
inline constexpr wchar_t log_exit_code[] = L"Код выхода: ";

}  // namespace kelvane::messages
