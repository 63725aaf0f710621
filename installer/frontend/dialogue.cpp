#include "frontend/dialogue.h"

#include <windows.h>

#include "backup/backup_folder.h"
#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "files/entries.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "frontend/results.h"
#include "frontend/shell.h"
#include "record/backup_layout.h"
#include "install/catalogue.h"
#include "unity/discovery.h"
#include "unity/editor.h"
#include "unity/project.h"
#include "unity/running_editor.h"

namespace kelvane {

namespace {

constexpr int supported_version_button = 1001;
constexpr int other_versions_button = 1002;

DialogueResult end_with(int exit_code) { return DialogueResult{DialogueOutcome::end, exit_code}; }

// The last step of both branches: run here when elevated, else hand over to an elevated copy.
DialogueResult elevation_step()
{
    return DialogueResult{is_elevated_admin() ? DialogueOutcome::dispatch : DialogueOutcome::relaunch, 0};
}

// The picker's choice in canonical form, or empty when nothing was chosen.
std::wstring pick_canonical_folder(const std::wstring& title, const std::wstring& start_folder = L"")
{
    const std::wstring folder = pick_folder(title, start_folder);
    return folder.empty() ? folder : canonical_absolute_path(folder);
}

// The KelvaneBackups folder of the first discovered editor (of any version) that has one; empty
// when none has.
std::wstring discovered_backup_root()
{
    Folders folders;
    for (const std::wstring& editor_folder : run_discover(true)) {
        const std::wstring root = backup_root(editor_folder);
        try {
            if (entry_kind(folders, root) == EntryKind::directory) return root;
        } catch (const std::exception&) {
            // a folder that cannot be looked at is no place to start the picker in
        }
    }
    return {};
}

std::wstring editor_version_of(const std::wstring& editor_folder)
{
    return read_editor_version(append_path(editor_folder, L"Unity.exe"));
}

// While the Unity Editor has the project open, asks the user to close it; false when the user
// cancels instead.
bool wait_until_unity_closes(const std::wstring& project_folder)
{
    Folders folders;
    while (project_open_in_unity(folders, project_folder))
        if (show_message(L"Проект открыт в Unity Editor:\n" + project_folder +
                             L"\n\nЗакройте Unity Editor с этим проектом и нажмите «Повторить».",
                         MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return false;
    return true;
}

// When the Unity installation has more than one finished installation of the translation, the
// user chooses between removing it completely (every installation, as --uninstall does: Yes) and
// undoing the newest only (No); Cancel ends the dialogue.
int complete_removal_answer(const std::wstring& editor_folder)
{
    Folders folders;
    const std::size_t installed = installed_backups_newest_first(folders, backup_root(editor_folder)).size();
    if (installed < 2) return IDNO;
    return show_message(L"В эту установку Unity перевод установлен несколько раз (" + std::to_wstring(installed) +
                            L"):\n" + parent_path(editor_folder) +
                            L"\n\nДа — удалить перевод полностью, отменив все установки.\nНет — отменить только "
                            L"последнюю установку.\nОтмена — выйти.\n\nСохраните работу в Unity перед операцией.",
                        MB_YESNOCANCEL | MB_ICONQUESTION);
}

DialogueResult restore_branch(RunOptions& options)
{
    options.mode = RunMode::restore;
    const std::wstring picked =
        pick_canonical_folder(L"Выберите папку резервной копии с manifest.txt", discovered_backup_root());
    if (picked.empty()) return end_with(2);
    options.editor_path = backup_folder_to_restore(picked);
    Folders folders;
    const BackupManifest manifest = read_manifest(folders, options.editor_path);
    require_backup_folder_in_place(folders, options.editor_path, manifest.editor_folder);
    if (options.editor_path != picked) {
        // a Unity installation or its backup root was chosen, not one backup
        const int removal = complete_removal_answer(manifest.editor_folder);
        if (removal == IDCANCEL) return end_with(2);
        if (removal == IDYES) {
            options.mode = RunMode::uninstall;
            options.editor_path = manifest.editor_folder;
            return elevation_step();
        }
    }
    if (!manifest.project_folder.empty() && !wait_until_unity_closes(manifest.project_folder)) return end_with(2);
    if (show_message(L"Восстановить исходные файлы из:\n" + options.editor_path +
                         L"\n\nСохраните работу в Unity перед операцией.",
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return end_with(2);
    return elevation_step();
}

// The version choice; false when the user cancels. Sets allow_other_version.
bool choose_version(RunOptions& options)
{
    TaskDialogRequest request;
    request.main_instruction = L"Выберите версию Unity";
    request.content =
        L"Каталог подготовлен для Unity 6000.4.4f1. Для других версий потребуется отдельное согласие на "
        L"установку без подтверждённой совместимости.";
    request.buttons = {{supported_version_button, L"Unity 6000.4.4f1", L""}, {other_versions_button, L"Другие", L""}};
    request.default_button = supported_version_button;
    const TaskDialogAnswer answer = show_task_dialog(request);
    if (answer.result < 0) throw_operation_error(messages::version_choice_failed);
    if (answer.pressed == IDCANCEL) return false;
    options.allow_other_version = answer.pressed == other_versions_button;
    return true;
}

// The consent to an editor version the translation was not made for; true for Yes.
bool consent_to_other_version(const std::wstring& version)
{
    return show_message(
               L"Выбрана версия: " + version +
                   L"\n\nПеревод и расширение меню подготовлены для Unity 6000.4.4f1. На другой версии "
                   L"совместимость не проверена: часть подписей может остаться английской или отображаться "
                   L"неверно; расширение меню может вызвать ошибки компиляции, возможны ошибки редактора.\n\n"
                   L"Сохраните работу. До замены будет создана резервная копия; восстановление доступно из "
                   L"этого EXE.\n\nВы согласны продолжить установку на свой риск?",
               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// The project question, the project picker and the packages question; false when the user ends
// the dialogue.
bool choose_project(RunOptions& options, const std::wstring& version)
{
    if (show_message(L"Также установить перевод меню и инспекторов в Unity-проект?\nРасширение помещается в "
                     L"Assets/Editor. Если выберете проект, можно дополнительно перевести его пакеты.",
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return true;
    options.project_path = pick_canonical_folder(L"Выберите корень Unity-проекта");
    if (options.project_path.empty()) return true;
    Folders folders;
    options.project_path = validate_project_folder(folders, options.project_path, version).project_folder;
    const int answer = show_message(
        L"Установить перевод пакетов этого проекта?\nКельвейн проверит версии и файлы. Для пакетов из реестра "
        L"он создаст отдельные копии в Packages. Это закрепляет версии до восстановления. Существующие "
        L"переведённые файлы будут обновлены с резервной копией.",
        MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    options.install_packages = answer == IDYES;
    return true;
}

std::wstring install_summary(const RunOptions& options)
{
    std::wstring summary = L"Установить перевод в:\n" + options.editor_path + L"\n";
    if (!options.project_path.empty())
        summary += L"\nРасширение меню — в проект:\n" + options.project_path + L"\n";
    if (options.install_packages)
        summary += L"Дополнительно будут установлены переводы совместимых пакетов проекта.\n";
    summary +=
        L"\nДо замены будет создана отдельная папка KelvaneBackups рядом с Editor.\nСохраните работу. После "
        L"установки перезапустите Unity самостоятельно.\n\n";
    const Bytes catalogue = load_payload(catalogue_resource);
    const std::wstring unconfirmed = unconfirmed_names_sentence(count_unconfirmed_entries(as_text(catalogue)));
    if (!unconfirmed.empty()) summary += unconfirmed + L"\n";
    return summary + L"Продолжить?";
}

DialogueResult install_branch(RunOptions& options)
{
    if (!choose_version(options)) return end_with(2);
    options.mode = RunMode::install;
    const std::vector<std::wstring> found = run_discover(options.allow_other_version);
    if (!found.empty()) {
        const std::wstring& first = found.front();
        const int answer = show_message(L"Найдена Unity " + editor_version_of(first) + L":\n" + first +
                                            L"\n\nДа — выбрать эту установку.\nНет — указать другую папку.\n"
                                            L"Отмена — выйти.",
                                        MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return end_with(2);
        if (answer == IDYES) options.editor_path = first;
    }
    if (options.editor_path.empty()) {
        options.editor_path = pick_canonical_folder(L"Укажите папку Unity или папку Editor");
        if (options.editor_path.empty()) return end_with(2);
    }
    Folders folders;
    options.editor_path =
        validate_editor_folder(folders, options.editor_path, options.allow_other_version).editor_folder;
    const std::wstring version = editor_version_of(options.editor_path);
    if (options.allow_other_version && !consent_to_other_version(version)) return end_with(2);
    if (!choose_project(options, version)) return end_with(2);
    if (!options.project_path.empty() && !wait_until_unity_closes(options.project_path)) return end_with(2);
    if (show_message(install_summary(options), MB_YESNO | MB_ICONQUESTION) != IDYES) return end_with(2);
    return elevation_step();
}

}  // namespace

std::wstring unconfirmed_names_sentence(std::size_t count)
{
    if (count == 0) return {};
    const std::wstring number = std::to_wstring(count);
    const std::size_t last_two = count % 100;
    if (count % 10 == 1 && last_two != 11) return number + L" неподтверждённое название сохранено на английском.";
    if (count % 10 >= 2 && count % 10 <= 4 && (last_two < 12 || last_two > 14))
        return number + L" неподтверждённых названия сохранены на английском.";
    return number + L" неподтверждённых названий сохранены на английском.";
}

DialogueResult run_dialogue(RunOptions& options)
{
    const int answer = show_message(L"Да — установить русский язык.\nНет — восстановить файлы из резервной "
                                    L"копии.\nОтмена — показать инструкцию и выйти.",
                                    MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
        show_instructions();
        return end_with(0);
    }
    if (answer == IDNO) return restore_branch(options);
    return install_branch(options);
}

}  // namespace kelvane
