#include "install/apps_entry.h"

#include <windows.h>

#include <algorithm>

#include "backup/backup_search.h"
#include "files/entries.h"
#include "files/reading.h"
#include "files/replace.h"
#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/operation_context.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "record/backup_layout.h"

namespace kelvane {

namespace {

std::wstring entry_key(const std::wstring& unity_folder)
{
    return std::wstring(apps_uninstall_key) + L"\\" + apps_entry_name(unity_folder);
}

void set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    const LSTATUS status = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    if (status != ERROR_SUCCESS) throw_operation_error(messages::registry_write_failed + std::wstring(name), status);
}

void set_text(HKEY key, const wchar_t* name, const std::wstring& text)
{
    set_value(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void set_number(HKEY key, const wchar_t* name, DWORD number) { set_value(key, name, REG_DWORD, &number, sizeof number); }

// The program file as the kept copy, written only when it differs.
void keep_program(Folders& folders, const std::wstring& program_file, const std::wstring& kept)
{
    Folders outside(folders.context());
    const Bytes program = read_file_bytes(outside, program_file);
    if (path_exists(folders, kept) && read_file_bytes(folders, kept) == program) {
        log_event(folders.context(), messages::log_program_kept_already + display_path(kept));
        return;
    }
    replace_file_verified(folders, kept, program);
    log_event(folders.context(), messages::log_program_kept + display_path(kept));
}

constexpr wchar_t projects_value[] = L"KelvaneProjects";

// The projects a hive's entry names; none when it has no entry or no such value.
std::vector<std::wstring> projects_in(HKEY hive, const std::wstring& unity_folder)
{
    std::vector<std::wstring> projects;
    DWORD size = 0;
    if (RegGetValueW(hive, entry_key(unity_folder).c_str(), projects_value, RRF_RT_REG_MULTI_SZ | RRF_SUBKEY_WOW6464KEY,
                     nullptr, nullptr, &size) != ERROR_SUCCESS)
        return projects;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(hive, entry_key(unity_folder).c_str(), projects_value, RRF_RT_REG_MULTI_SZ | RRF_SUBKEY_WOW6464KEY,
                     nullptr, text.data(), &size) != ERROR_SUCCESS)
        return projects;
    for (std::size_t start = 0; start < text.size() && text[start] != L'\0';) {
        const std::size_t end = text.find(L'\0', start);
        projects.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return projects;
}

}  // namespace

std::wstring kept_program_path(const std::wstring& unity_folder)
{
    return append_path(append_path(unity_folder, backup_root_name), kept_program_name);
}

std::wstring uninstall_command(const std::wstring& unity_folder, bool quiet)
{
    return quote_argument(kept_program_path(unity_folder)) + L" --uninstall --path " + quote_argument(unity_folder) +
           (quiet ? L" --quiet" : L"");
}

void register_in_apps(Folders& folders, const std::wstring& unity_folder, const AppsRegistration& registration,
                      std::uint64_t installed_bytes)
{
    const std::wstring kept = kept_program_path(unity_folder);
    keep_program(folders, registration.program_file, kept);
    RegistryKey key;
    const LSTATUS status =
        RegCreateKeyExW(registration.machine_wide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, entry_key(unity_folder).c_str(),
                        0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) throw_operation_error(messages::registry_write_failed + entry_key(unity_folder), status);
    set_text(key.get(), L"DisplayName", messages::apps_display_name + unity_folder + L")");
    set_text(key.get(), L"DisplayVersion", program_version);
    set_text(key.get(), L"Publisher", messages::version_program);
    set_text(key.get(), L"InstallLocation", unity_folder);
    set_text(key.get(), L"DisplayIcon", kept + L",0");
    set_number(key.get(), L"EstimatedSize", static_cast<DWORD>((installed_bytes + 1023) / 1024));
    set_number(key.get(), L"NoModify", 1);
    set_number(key.get(), L"NoRepair", 1);
    set_text(key.get(), L"UninstallString", uninstall_command(unity_folder, false));
    set_text(key.get(), L"QuietUninstallString", uninstall_command(unity_folder, true));
}

void add_project_to_apps_entry(const std::wstring& unity_folder, const AppsRegistration& registration,
                               const std::wstring& project_folder)
{
    const HKEY hive = registration.machine_wide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    std::vector<std::wstring> projects = projects_in(hive, unity_folder);
    for (const std::wstring& project : projects)
        if (_wcsicmp(project.c_str(), project_folder.c_str()) == 0) return;
    projects.push_back(project_folder);
    std::wstring text;
    for (const std::wstring& project : projects) text += project + L'\0';
    text += L'\0';
    RegistryKey key;
    const LSTATUS status =
        RegOpenKeyExW(hive, entry_key(unity_folder).c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, key.put());
    if (status != ERROR_SUCCESS) throw_operation_error(messages::registry_write_failed + entry_key(unity_folder), status);
    set_value(key.get(), projects_value, REG_MULTI_SZ, text.c_str(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

std::vector<std::wstring> apps_entry_projects(const std::wstring& unity_folder)
{
    std::vector<std::wstring> projects;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (const std::wstring& project : projects_in(hive, unity_folder))
            if (std::none_of(projects.begin(), projects.end(),
                             [&](const std::wstring& known) { return _wcsicmp(known.c_str(), project.c_str()) == 0; }))
                projects.push_back(project);
    return projects;
}

bool remove_apps_entry(const std::wstring& unity_folder)
{
    bool removed = false;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        removed = RegDeleteKeyExW(hive, entry_key(unity_folder).c_str(), KEY_WOW64_64KEY, 0) == ERROR_SUCCESS || removed;
    return removed;
}

bool remove_apps_entry_when_nothing_left(Folders& folders, const std::wstring& unity_folder)
{
    // a finished installation still there keeps the entry; a backup that cannot be read raises its error
    if (entry_kind(folders, unity_folder) == EntryKind::directory &&
        !installed_backups_newest_first(folders, append_path(unity_folder, backup_root_name)).empty())
        return false;
    return remove_apps_entry(unity_folder);
}

}  // namespace kelvane
