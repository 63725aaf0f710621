#include "frontend/dialogue.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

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
#include "packages/package_list.h"
#include "packages/project_packages.h"
#include "unity/discovery.h"
#include "unity/editor.h"
#include "unity/hub_places.h"
#include "unity/project.h"
#include "unity/running_editor.h"

namespace kelvane {

namespace {

// The buttons of the questions. IDCANCEL is every question's way out ("Выход").
constexpr int install_choice = 1011;
constexpr int restore_choice = 1012;
constexpr int instructions_choice = 1013;
constexpr int supported_version_choice = 1001;
constexpr int other_versions_choice = 1002;
constexpr int found_editor_choice = 1021;
constexpr int other_folder_choice = 1022;
constexpr int other_version_folder_choice = 1023;
constexpr int as_other_version_choice = 1024;
constexpr int consent_choice = 1031;
constexpr int project_choice = 1041;
constexpr int no_project_choice = 1042;
constexpr int other_project_choice = 1043;
constexpr int first_hub_project_choice = 1100;
constexpr std::size_t most_hub_projects = 8;
constexpr int packages_choice = 1051;
constexpr int no_packages_choice = 1052;
constexpr int summary_choice = 1061;
constexpr int back_choice = 1062;
constexpr int restore_confirm_choice = 1071;
constexpr int complete_removal_choice = 1081;
constexpr int undo_newest_choice = 1082;
constexpr int choose_again_choice = 1025;
constexpr int other_backup_choice = 1072;
constexpr int first_listed_backup_choice = 1200;
constexpr std::size_t most_listed_backups = 8;

DialogueResult end_with(int exit_code) { return DialogueResult{DialogueOutcome::end, exit_code}; }

// The last step of both branches: run here when elevated, else hand over to an elevated copy.
DialogueResult elevation_step()
{
    return DialogueResult{is_elevated_admin() ? DialogueOutcome::dispatch : DialogueOutcome::relaunch, 0};
}

// A question as a task dialog: its main text, the text below it, its buttons and "Выход" last;
// the pressed button (IDCANCEL for "Выход", Esc and the close box). `failure` when it cannot be
// shown.
int ask(TaskDialogRequest request, const wchar_t* failure = messages::question_failed)
{
    request.buttons.push_back({IDCANCEL, messages::exit_button, L""});
    if (request.default_button == 0) request.default_button = request.buttons.front().id;
    const TaskDialogAnswer answer = show_task_dialog(request);
    if (answer.result < 0) throw_operation_error(failure);
    return answer.pressed;
}

TaskDialogRequest question(const std::wstring& main_instruction, const std::wstring& content,
                           std::vector<TaskDialogButtonText> buttons)
{
    TaskDialogRequest request;
    request.main_instruction = main_instruction;
    request.content = content;
    request.buttons = std::move(buttons);
    return request;
}

TaskDialogRequest warning(TaskDialogRequest request, int default_button)
{
    request.warning = true;
    request.default_button = default_button;
    return request;
}

// A chosen folder that the step refused: the folder and what was wrong with it, "Выбрать другую
// папку" (the default) and "Выход"; true when the user chooses again.
bool choose_again_after(const std::wstring& folder, const std::exception& failure)
{
    return ask(warning(question(messages::refused_folder_heading, folder + L"\n\n" + readable_paths(error_text(failure)),
                                {{choose_again_choice, messages::choose_other_folder_button, L""}}),
                       choose_again_choice)) == choose_again_choice;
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
// leaves instead.
bool wait_until_unity_closes(const std::wstring& project_folder)
{
    Folders folders;
    while (project_open_in_unity(folders, project_folder))
        if (ask(warning(question(messages::unity_open_heading,
                                 project_folder + L"\n\n" + messages::unity_open_content,
                                 {{IDRETRY, messages::retry_button, L""}}),
                        IDRETRY)) != IDRETRY)
            return false;
    return true;
}

// When the Unity installation has more than one finished installation of the translation, the
// user chooses between removing it completely (every installation, as --uninstall does) and undoing
// the newest only; the pressed button (undo_newest_choice when there is nothing to choose).
int complete_removal_answer(const std::wstring& editor_folder)
{
    Folders folders;
    const std::size_t installed = installed_backups_newest_first(folders, backup_root(editor_folder)).size();
    if (installed < 2) return undo_newest_choice;
    return ask(question(messages::several_installations + std::to_wstring(installed) + L"):",
                        parent_path(editor_folder) + L"\n\n" + messages::restore_advice,
                        {{complete_removal_choice, messages::complete_removal_button, L""},
                         {undo_newest_choice, messages::undo_newest_button, L""}}));
}

// The backups of finished installations in the discovered Unity installations (of any version)
// that a restore takes, newest first in each installation, at most most_listed_backups; a backup
// that cannot be read or is out of its place is left out.
std::vector<std::wstring> restorable_backups()
{
    std::vector<std::wstring> offered;
    Folders folders;
    for (const std::wstring& editor_folder : run_discover(true)) {
        try {
            const std::wstring root = backup_root(editor_folder);
            if (entry_kind(folders, root) != EntryKind::directory) continue;
            for (const std::wstring& backup : installed_backups_newest_first(folders, root)) {
                try {
                    require_backup_folder_in_place(folders, backup, read_manifest(folders, backup).editor_folder);
                    if (offered.size() < most_listed_backups) offered.push_back(backup);
                } catch (const std::exception&) {
                    // not one a restore would take
                }
            }
        } catch (const std::exception&) {
            // an installation whose backups cannot be looked at offers none
        }
    }
    return offered;
}

// The list of the backups that can be restored, a button each, and "Другая папка…". The chosen
// backup; empty for the picker; nullopt when the user leaves.
std::optional<std::wstring> choose_listed_backup(const std::vector<std::wstring>& offered)
{
    std::wstring content = messages::backup_list_content;
    std::vector<TaskDialogButtonText> buttons;
    Folders folders;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const std::wstring date = backup_date_text(offered[i]);
        content += L"\n\n" + date + L":";
        try {
            const std::wstring contents = backup_contents_text(read_manifest(folders, offered[i]));
            for (std::size_t start = 0; start <= contents.size();) {
                const std::size_t end = std::min(contents.find(L'\n', start), contents.size());
                content += L"\n  " + contents.substr(start, end - start);
                start = end + 1;
            }
        } catch (const std::exception&) {
            // changed since it was listed: the choice of it is refused with its message
        }
        buttons.push_back({first_listed_backup_choice + static_cast<int>(i), date, L""});
    }
    buttons.push_back({other_backup_choice, messages::another_folder_button, L""});
    const int answer = ask(question(messages::backup_list_heading, content, std::move(buttons)));
    if (answer == IDCANCEL) return std::nullopt;
    if (answer >= first_listed_backup_choice && answer < first_listed_backup_choice + static_cast<int>(offered.size()))
        return offered[static_cast<std::size_t>(answer - first_listed_backup_choice)];
    return std::wstring();
}

// The interrupted installations of the Unity installation that `picked` names (the Unity folder, its
// Editor folder or its KelvaneBackups) when it has no finished one left: a restore by that folder
// finishes them. None for any other folder; `unity_folder` is set with them.
std::vector<std::wstring> only_interrupted_installations_at(const std::wstring& picked, std::wstring& unity_folder)
{
    try {
        Folders folders;
        const std::wstring place =
            _wcsicmp(last_component(picked).c_str(), backup_root_name) == 0 ? parent_path(picked) : picked;
        const std::wstring editor_folder = validate_editor_folder(folders, place, true).editor_folder;
        const std::wstring root = backup_root(editor_folder);
        if (!installed_backups_newest_first(folders, root).empty()) return {};
        unity_folder = parent_path(editor_folder);
        return interrupted_backups(folders, root);
    } catch (const std::exception&) {
        return {};  // no Unity installation whose backups can be looked at
    }
}

// The question before a restore of the Unity folder that only finishes its interrupted installations.
DialogueResult finish_interrupted_step(RunOptions& options, const std::wstring& unity_folder,
                                       const std::vector<std::wstring>& interrupted)
{
    std::wstring content = messages::interrupted_content;
    for (const std::wstring& folder : interrupted) content += L"\n" + folder;
    content += std::wstring(L"\n\n") + messages::restore_advice;
    if (ask(question(messages::interrupted_heading, content,
                     {{restore_confirm_choice, messages::interrupted_confirm_button, L""}})) != restore_confirm_choice)
        return end_with(2);
    options.editor_path = unity_folder;
    return elevation_step();
}

DialogueResult restore_branch(RunOptions& options)
{
    options.mode = RunMode::restore;
    const std::vector<std::wstring> offered = restorable_backups();
    std::wstring picked;
    std::optional<BackupManifest> chosen;
    while (!chosen) {
        picked.clear();
        if (!offered.empty()) {
            const std::optional<std::wstring> listed = choose_listed_backup(offered);
            if (!listed) return end_with(2);
            picked = *listed;
        }
        if (picked.empty()) {
            picked = pick_canonical_folder(messages::backup_picker_title, discovered_backup_root());
            // a closed picker goes back to the list, or ends the dialogue when there is none
            if (picked.empty() && offered.empty()) return end_with(2);
            if (picked.empty()) continue;
        }
        try {
            options.editor_path = backup_folder_to_restore(picked);
            Folders folders;
            BackupManifest read = read_manifest(folders, options.editor_path);
            require_backup_folder_in_place(folders, options.editor_path, read.editor_folder);
            chosen = std::move(read);
        } catch (const std::exception& failure) {
            std::wstring unity_folder;
            const std::vector<std::wstring> interrupted = only_interrupted_installations_at(picked, unity_folder);
            if (!interrupted.empty()) return finish_interrupted_step(options, unity_folder, interrupted);
            if (!choose_again_after(picked, failure)) return end_with(2);
        }
    }
    const BackupManifest& manifest = *chosen;
    const std::wstring backup_folder = options.editor_path;
    const bool unity_folder_picked = backup_folder != picked;
    if (unity_folder_picked) {
        // a Unity installation or its backup root was chosen, not one backup
        const int removal = complete_removal_answer(manifest.editor_folder);
        if (removal == IDCANCEL) return end_with(2);
        if (removal == complete_removal_choice) {
            options.mode = RunMode::uninstall;
            options.editor_path = manifest.editor_folder;
            return elevation_step();
        }
    }
    if (!manifest.project_folder.empty() && !wait_until_unity_closes(manifest.project_folder)) return end_with(2);
    TaskDialogRequest confirmation =
        question(std::wstring(messages::restore_heading) + L" " + backup_date_text(backup_folder) + L"?",
                 backup_contents_text(manifest) + L"\n\n" + messages::restore_advice,
                 {{restore_confirm_choice, messages::restore_confirm_button, L""}});
    confirmation.expanded_information = messages::backup_folder_heading + backup_folder;
    if (ask(confirmation) != restore_confirm_choice) return end_with(2);
    // the Unity installation is restored as "--restore --path <Unity folder>" restores it: its
    // interrupted installations are finished first, then its newest finished one is undone
    if (unity_folder_picked) options.editor_path = parent_path(manifest.editor_folder);
    return elevation_step();
}

// The version choice; false when the user leaves. Sets allow_other_version.
bool choose_version(RunOptions& options)
{
    const int answer = ask(question(messages::version_heading, messages::version_content,
                                    {{supported_version_choice, messages::supported_version_button, L""},
                                     {other_versions_choice, messages::other_versions_button, L""}}),
                           messages::version_choice_failed);
    if (answer == IDCANCEL) return false;
    options.allow_other_version = answer == other_versions_choice;
    return true;
}

// The editor folder: the discovered one, or one the user picks; after a folder of another version
// the user picks again or goes on as another version. False when the user leaves.
bool choose_editor(RunOptions& options)
{
    const std::vector<std::wstring> found = run_discover(options.allow_other_version);
    if (!found.empty()) {
        const std::wstring& first = found.front();
        const int answer = ask(question(std::wstring(messages::found_heading) + L" " + editor_version_of(first) + L":",
                                        first,
                                        {{found_editor_choice, messages::choose_found_button, L""},
                                         {other_folder_choice, messages::other_folder_button, L""}}));
        if (answer == IDCANCEL) return false;
        if (answer == found_editor_choice) options.editor_path = first;
    }
    for (;;) {
        if (options.editor_path.empty()) {
            options.editor_path = pick_canonical_folder(messages::editor_picker_title, hub_editor_folder());
            if (options.editor_path.empty()) return false;
        }
        Folders folders;
        try {
            options.editor_path =
                validate_editor_folder(folders, options.editor_path, options.allow_other_version).editor_folder;
            return true;
        } catch (const std::exception& failure) {
            std::optional<EditorInstall> other;
            if (!options.allow_other_version) {
                try {
                    other = validate_editor_folder(folders, options.editor_path, true);
                } catch (const std::exception&) {
                }
            }
            if (!other) {
                // not an editor at all: named, and the picker again
                if (!choose_again_after(options.editor_path, failure)) return false;
                options.editor_path.clear();
                continue;
            }
            const int answer = ask(warning(
                question(messages::unsupported_editor_version + other->editor_version, messages::other_version_found,
                         {{other_version_folder_choice, messages::choose_other_folder_button, L""},
                          {as_other_version_choice, messages::as_other_version_button, L""}}),
                other_version_folder_choice));
            if (answer == IDCANCEL) return false;
            if (answer == as_other_version_choice) {
                options.allow_other_version = true;
                options.editor_path = other->editor_folder;
                return true;
            }
            options.editor_path.clear();
        }
    }
}

// The consent to an editor version the translation was not made for; true when given.
bool consent_to_other_version(const std::wstring& version)
{
    return ask(warning(question(messages::consent_heading + version, messages::consent_content,
                                {{consent_choice, messages::consent_button, L""}}),
                       IDCANCEL)) == consent_choice;
}

// The project folder the user chooses: among the projects Unity Hub lists for the version when
// there are any, else (or for another one) in the picker, which opens at Documents. Empty for no
// project; nullopt when the user leaves.
std::optional<std::wstring> choose_project_folder(const std::wstring& version)
{
    std::vector<std::wstring> listed = hub_projects(version.substr(0, version.find(L'_')));
    if (listed.size() > most_hub_projects) listed.resize(most_hub_projects);
    if (!listed.empty()) {
        std::wstring content = std::wstring(messages::hub_projects_content) + L" " + version + L":";
        std::vector<TaskDialogButtonText> buttons;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            content += L"\n" + listed[i];
            buttons.push_back({first_hub_project_choice + static_cast<int>(i), last_component(listed[i]), L""});
        }
        buttons.push_back({other_project_choice, messages::another_folder_button, L""});
        buttons.push_back({no_project_choice, messages::no_project_button, L""});
        const int answer = ask(question(messages::hub_projects_heading, content, std::move(buttons)));
        if (answer == IDCANCEL) return std::nullopt;
        if (answer == no_project_choice) return std::wstring();
        if (answer >= first_hub_project_choice && answer < first_hub_project_choice + static_cast<int>(listed.size()))
            return listed[static_cast<std::size_t>(answer - first_hub_project_choice)];
    }
    return pick_canonical_folder(messages::project_picker_title, documents_folder());
}

// The project question, the choice of the project and the packages question; false when the user
// ends the dialogue.
bool choose_project(RunOptions& options, const std::wstring& version)
{
    const int answer = ask(question(messages::project_heading, messages::project_content,
                                    {{project_choice, messages::choose_project_button, L""},
                                     {no_project_choice, messages::no_project_button, L""}}));
    if (answer == IDCANCEL) return false;
    if (answer != project_choice) return true;
    for (;;) {
        const std::optional<std::wstring> chosen = choose_project_folder(version);
        if (!chosen) return false;
        options.project_path = *chosen;
        if (options.project_path.empty()) return true;
        Folders folders;
        try {
            options.project_path = validate_project_folder(folders, options.project_path, version).project_folder;
            break;
        } catch (const std::exception& failure) {
            if (!choose_again_after(options.project_path, failure)) return false;
        }
    }
    const int packages = ask(question(messages::packages_heading, messages::packages_content,
                                      {{packages_choice, messages::packages_button, L""},
                                       {no_packages_choice, messages::no_packages_button, L""}}));
    if (packages == IDCANCEL) return false;
    options.install_packages = packages == packages_choice;
    return true;
}

// The supported packages that the project's packages-lock.json lists, in the order of the package
// list, joined by ", "; empty when it lists none or cannot be read (the installation names why).
std::wstring listed_supported_packages(const std::wstring& project_folder)
{
    std::wstring names;
    try {
        Folders folders;
        const nlohmann::json dependencies = read_lock_dependencies(folders, project_folder);
        for (const PackageRecord& record : read_package_list())
            if (lock_lists_package(dependencies, record)) names += (names.empty() ? L"" : L", ") + utf8_to_wide(record.name);
    } catch (const std::exception&) {
        return {};
    }
    return names;
}

// The summary below its heading "Установить перевод в:".
std::wstring install_summary(const RunOptions& options)
{
    std::wstring summary = options.editor_path + L"\n";
    if (!options.project_path.empty())
        summary += L"\n" + std::wstring(messages::summary_project) + L"\n" + options.project_path + L"\n";
    if (options.install_packages) {
        const std::wstring names = options.project_path.empty() ? L"" : listed_supported_packages(options.project_path);
        summary += (names.empty() ? std::wstring(messages::summary_packages_unknown)
                                  : messages::summary_packages + names + L".") +
                   L"\n";
    }
    summary += L"\n" + std::wstring(messages::summary_backup) + L"\n" + std::wstring(messages::summary_advice) + L"\n\n";
    const std::wstring unconfirmed = unconfirmed_names_sentence(count_unconfirmed_entries(catalogue_payload()));
    if (!unconfirmed.empty()) summary += unconfirmed + L"\n";
    return summary + messages::summary_question_text;
}

DialogueResult install_branch(RunOptions& options)
{
    if (!choose_version(options)) return end_with(2);
    options.mode = RunMode::install;
    if (!choose_editor(options)) return end_with(2);
    const std::wstring version = editor_version_of(options.editor_path);
    if (options.allow_other_version && !consent_to_other_version(version)) return end_with(2);
    // "Назад" at the summary goes back to the choice of the project
    const RunOptions chosen_so_far = options;
    for (;;) {
        if (!choose_project(options, version)) return end_with(2);
        if (!options.project_path.empty() && !wait_until_unity_closes(options.project_path)) return end_with(2);
        const int answer = ask(question(messages::summary_heading, install_summary(options),
                                        {{summary_choice, messages::summary_button, L""},
                                         {back_choice, messages::back_button, L""}}));
        if (answer == summary_choice) return elevation_step();
        if (answer != back_choice) return end_with(2);
        options = chosen_so_far;
    }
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
    const int answer = ask(question(messages::first_question_heading, messages::first_question_content,
                                    {{install_choice, messages::install_button, L""},
                                     {restore_choice, messages::restore_button, L""},
                                     {instructions_choice, messages::instructions_button, L""}}));
    if (answer == instructions_choice) {
        show_instructions();
        return end_with(0);
    }
    if (answer == restore_choice) return restore_branch(options);
    if (answer == install_choice) return install_branch(options);
    return end_with(2);
}

}  // namespace kelvane
