#include "install/apps_entry.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <optional>
#include <exception>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "files/entries.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/security.h"
#include "foundation/guid.h"
#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/operation_context.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "record/backup_layout.h"
#include "unity/editor.h"

namespace kelvane {

namespace {

constexpr wchar_t kept_program_folder[] = L"Kelvane";

std::wstring entry_key(const std::wstring& unity_folder)
{
    return std::wstring(apps_uninstall_key) + L"\\" + apps_entry_name(unity_folder);
}

HKEY hive_of(bool machine_wide) { return machine_wide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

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

// The names of the Kelvane entries of a hive.
std::vector<std::wstring> entry_names(HKEY hive)
{
    std::vector<std::wstring> names;
    RegistryKey key;
    if (RegOpenKeyExW(hive, apps_uninstall_key, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS) return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (is_apps_entry_name(name)) names.push_back(name);
    }
    return names;
}

// Whether an entry of the hive has its commands run `program`.
bool named_by_an_entry(HKEY hive, const std::wstring& program)
{
    const std::wstring quoted = quote_argument(program) + L" ";
    for (const std::wstring& name : entry_names(hive)) {
        RegistryKey key;
        if (RegOpenKeyExW(hive, (std::wstring(apps_uninstall_key) + L"\\" + name).c_str(), 0,
                          KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
            continue;
        for (const wchar_t* value : {L"UninstallString", L"QuietUninstallString"})
            if (_wcsnicmp(read_string_value(key.get(), value, 4094).value_or(L"").c_str(), quoted.c_str(), quoted.size()) == 0) return true;
    }
    return false;
}

// The numbers of a version text "a.b.c.d"; missing or unreadable parts count as 0.
std::vector<unsigned long> version_numbers(const std::wstring& version)
{
    std::vector<unsigned long> numbers;
    const wchar_t* at = version.c_str();
    while (*at != L'\0' && numbers.size() < 4) {
        wchar_t* end = nullptr;
        numbers.push_back(std::wcstoul(at, &end, 10));
        if (end == at || *end != L'.') break;
        at = end + 1;
    }
    numbers.resize(4, 0);
    return numbers;
}

// The version of the program in the file `path`, read by ranges; empty when it has none that can be read.
std::wstring version_of(Folders& folders, const std::wstring& path)
{
    try {
        return read_editor_version(folders, path);
    } catch (const std::exception&) {
        return {};
    }
}

// Opens a file to give it owner and permissions.
constexpr OpenPreset securing_file{READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   share_all, FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0, LinkCheck::destination, true};

// Refuses an entry (the kept program or its folder) that others could change.
void require_trusted(const Folder& folder, const std::wstring& name)
{
    HeldFileWait wait = no_wait();
    const Opened entry = open_checked(folder, name, open_for::reading_security, wait, messages::cannot_read);
    const std::wstring path = append_path(folder.display(), name);
    if (const std::optional<Distrust> distrust = distrust_of(entry.handle, path))
        throw_operation_error(messages::kept_program_untrusted + path +
                              (distrust->kind == Distrust::Kind::owner ? messages::backup_owned_by_other
                                                                       : messages::backup_writable_by_others) +
                              distrust->accounts);
}

// Runs into other Unity folders keep, name and remove the same program: one at a time writes and
// checks it with the entry that names it, or finds it named by no entry and removes it, so that no
// run removes the program another has just kept for the entry it is about to write (a crashed run's
// hold is released by Windows).
class KeptProgramTurn {
public:
    KeptProgramTurn()
        : mutex_(CreateMutexW(nullptr, FALSE, L"Global\\Kelvane-kept-program")),
          held_(mutex_.get() != nullptr && WaitForSingleObject(mutex_.get(), 60000) != WAIT_TIMEOUT)
    {
    }
    ~KeptProgramTurn()
    {
        if (held_) ReleaseMutex(mutex_.get());
    }
    KeptProgramTurn(const KeptProgramTurn&) = delete;
    KeptProgramTurn& operator=(const KeptProgramTurn&) = delete;

private:
    KernelObject mutex_;
    bool held_;
};

// The running program kept as `kept`: written fresh by replace unless the copy there is of a newer
// build; for the machine's entries its folder and the file made the administrators'. Both are
// checked before any entry names them.
void keep_program(const std::wstring& program_file, const std::wstring& kept, bool machine_wide,
                  const OperationContext& context)
{
    Folders folders(context);
    // the program is read in runs, never whole: its digest now, its bytes as the copy is written
    const std::string program = file_digest(folders, program_file);
    const std::wstring folder = parent_path(kept);
    if (machine_wide)
        secure_administrators_folder(folders, long_path(folder));
    else
        create_folders(folders, folder);
    // what is there now, when it can be read: its version and its digest
    std::wstring there_version;
    std::string there;
    try {
        if (path_exists(folders, kept)) {
            there = file_digest(folders, kept);
            there_version = version_of(folders, kept);
        }
    } catch (const std::exception&) {
        there.clear();
        there_version.clear();
    }
    const bool newer_there = version_numbers(there_version) > version_numbers(program_version);
    if (newer_there) log_event(context, messages::log_program_kept_already + display_path(kept));
    if (!newer_there) {
        try {
            replace_file_verified(folders, kept, FileSource{program_file, false, program, messages::digest_mismatch});
            log_event(context, messages::log_program_kept + display_path(kept));
        } catch (const std::exception&) {
            // The copy there runs (the uninstall of another Unity folder, say) and cannot be replaced
            // now: it stays when it holds this build's bytes and passes the checks below.
            if (there != program) throw;
            log_event(context, messages::log_program_kept_already + display_path(kept));
        }
        if (machine_wide) {
            const OpenFolder held = open_folder(folders, folder);
            HeldFileWait wait = no_wait();
            const Opened file = open_checked(*held, kept_program_name, securing_file, wait, messages::cannot_read);
            make_administrators_only(file.handle, kept);
        }
    }
    const Place place = place_of(folders, long_path(folder));
    if (place.folder) require_trusted(*place.folder, place.name);
    const OpenFolder held = open_folder(folders, folder);
    if (!held) throw_operation_error(messages::cannot_read + folder);
    require_trusted(*held, kept_program_name);
}

// The bytes the newest finished installation put in place, in KiB rounded up.
DWORD installed_kib(Folders& folders, const std::wstring& newest_backup)
{
    std::uint64_t bytes = 0;
    try {
        for (const BackupEntry& entry : read_manifest(folders, newest_backup).entries)
            if (entry_kind(folders, entry.target_path) == EntryKind::regular_file)
                bytes += readable_file_size(folders, entry.target_path);
    } catch (const std::exception&) {
        // a size that cannot be told is left at what could be counted
    }
    return static_cast<DWORD>((bytes + 1023) / 1024);
}

// Every value of an open key, as its type and bytes.
std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>> values_of(HKEY key)
{
    std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>> values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD name_length = 256;
        std::vector<BYTE> data(8192);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &name_length, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        data.resize(size);
        values[name] = {type, std::move(data)};
    }
    return values;
}

// Writes the entry naming the kept program; whether any of its values changed (or it was new).
bool write_entry(const std::wstring& unity_folder, const AppsRegistration& registration, const std::wstring& kept,
                 DWORD size_kib)
{
    RegistryKey key;
    const LSTATUS status =
        RegCreateKeyExW(hive_of(registration.machine_wide), entry_key(unity_folder).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) throw_operation_error(messages::registry_write_failed + entry_key(unity_folder), status);
    const auto before = values_of(key.get());
    set_text(key.get(), L"DisplayName", messages::apps_display_name + unity_folder + L")");
    set_text(key.get(), L"DisplayVersion", program_version);
    set_text(key.get(), L"Publisher", messages::version_program);
    set_text(key.get(), L"InstallLocation", unity_folder);
    set_text(key.get(), L"DisplayIcon", kept + L",0");
    set_number(key.get(), L"EstimatedSize", size_kib);
    set_number(key.get(), L"NoModify", 1);
    set_number(key.get(), L"NoRepair", 1);
    set_text(key.get(), L"UninstallString", uninstall_command(kept, unity_folder, false));
    set_text(key.get(), L"QuietUninstallString", uninstall_command(kept, unity_folder, true));
    return values_of(key.get()) != before;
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

// The projects the finished installations of the Unity folder changed, added to its entry in the
// open key (each once; those named before stay, so that a project left translated is still named
// once the folder is gone).
void name_projects(HKEY key, HKEY hive, Folders& folders, const std::wstring& unity_folder,
                   const std::vector<std::wstring>& installed, const std::vector<std::wstring>& carried)
{
    std::vector<std::wstring> projects = projects_in(hive, unity_folder);
    const std::size_t named = projects.size();
    const auto add = [&](const std::wstring& project) {
        if (!project.empty() && std::none_of(projects.begin(), projects.end(), [&](const std::wstring& known) {
                return _wcsicmp(known.c_str(), project.c_str()) == 0;
            }))
            projects.push_back(project);
    };
    for (const std::wstring& project : carried) add(project);
    for (const std::wstring& backup : installed) {
        try {
            add(read_manifest(folders, backup, ManifestReading::removal).manifest.project_folder);
        } catch (const std::exception&) {
            // a record that cannot be read names no project here; the uninstall names it
        }
    }
    if (projects.size() == named) return;
    std::wstring text;
    for (const std::wstring& project : projects) text += project + L'\0';
    text += L'\0';
    set_value(key, projects_value, REG_MULTI_SZ, text.c_str(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

// The running program's own file.
std::wstring running_program()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

// Whether two paths name the same existing file.
bool same_file(const std::wstring& a, const std::wstring& b, const OperationContext& context)
{
    try {
        Folders folders(context);
        const auto identity = [&](const std::wstring& path) -> std::optional<FileIdentity> {
            const std::wstring long_form = long_path(canonical_absolute_path(path, context));
            const OpenFolder folder = open_folder(folders, parent_path(long_form));
            if (!folder) return std::nullopt;
            HeldFileWait wait = no_wait();
            const Tried<Opened> file = try_open_checked(*folder, last_component(long_form), open_for::looking, wait);
            if (!file) return std::nullopt;
            return identity_of(file.value.handle, long_form);
        };
        const std::optional<FileIdentity> first = identity(a);
        return first && first == identity(b);
    } catch (const std::exception&) {
        return false;
    }
}

// Removes the kept program and its folder (when empty).
void delete_kept_program(const std::wstring& kept, const OperationContext& context)
{
    Folders folders(context);
    HeldFileWait wait(folders.context());
    delete_file(folders, kept, wait);
    delete_folder_if_empty(folders, parent_path(kept));
}

// The running program removes its own file once it has ended: a copy of it in the temporary folder,
// opened to be deleted on close and with that handle inherited, waits for this process to end and
// then removes every kept program that no entry names; the copy's file goes when the last handle of
// it closes, at the end of that process.
void remove_after_exit(const OperationContext& context)
{
    wchar_t temporary[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temporary) == 0) throw_operation_error(messages::kept_program_not_removed);
    const std::wstring copy = std::wstring(temporary) + L"Kelvane-" + new_guid_text(messages::kept_program_not_removed) + L".exe";
    {
        Folders folders(context);
        replace_file_verified(folders, copy, FileSource{running_program(), false, {}, nullptr});
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    KernelObject file(CreateFileW(long_path(copy).c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  &inherited, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        throw_operation_error(messages::kept_program_not_removed, GetLastError());
    }
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0))
        throw_operation_error(messages::kept_program_not_removed, GetLastError());
    const KernelObject self_owned(self);
    std::wstring command = quote_argument(copy) + L" " + remove_kept_program_option + L" " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(self));
    // only these two handles go to the copy
    HANDLE handles[] = {file.get(), self};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> list_memory(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr, nullptr))
        throw_operation_error(messages::kept_program_not_removed, GetLastError());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(long_path(copy).c_str(), command.data(), nullptr, nullptr, TRUE,
                                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!started) throw_operation_error(messages::kept_program_not_removed, error);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Removes the kept program of a hive when no entry of it names that program any more.
void remove_unnamed_program(bool machine_wide, AppsOutcome& outcome, const OperationContext& context)
{
    const std::wstring kept = kept_program_path(machine_wide);
    if (named_by_an_entry(hive_of(machine_wide), kept)) return;
    {
        Folders folders(context);
        if (!path_exists(folders, kept)) return;
    }
    if (same_file(kept, running_program(), context)) {
        remove_after_exit(context);
        outcome.removed_after_exit = true;
    } else {
        delete_kept_program(kept, context);
    }
    outcome.removed_program = kept;
    log_event(context, messages::log_kept_program_removed + kept);
}

// Where an earlier build kept the program for the entry of a Unity folder: in the folder's backup
// root, which other users may be able to change.
std::wstring earlier_kept_program(const std::wstring& unity_folder)
{
    return append_path(append_path(unity_folder, backup_root_name), kept_program_name);
}

// Whether an entry of the Unity folder in either hive runs the earlier build's copy: a command of
// it exactly as that build wrote it.
bool entry_runs_earlier_copy(const std::wstring& unity_folder)
{
    const std::wstring earlier = earlier_kept_program(unity_folder);
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegistryKey key;
        if (RegOpenKeyExW(hive, entry_key(unity_folder).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
            ERROR_SUCCESS)
            continue;
        for (const bool quiet : {false, true})
            if (read_string_value(key.get(), quiet ? L"QuietUninstallString" : L"UninstallString", 4094) ==
                uninstall_command(earlier, unity_folder, quiet))
                return true;
    }
    return false;
}

// Deleting the earlier build's copy through the handle whose owner and permissions were checked.
constexpr OpenPreset deleting_checked{DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, FILE_OPEN,
                                      FILE_NON_DIRECTORY_FILE, 0, LinkCheck::destination, true};

// Removes the copy an earlier build kept in the Unity folder once no entry names it: that one file,
// a plain file with one name, opened once, checked and deleted through that handle, and only when
// nobody but the administrators and this account could have changed it; otherwise it stays and is
// named with why.
void remove_earlier_copy(const std::wstring& unity_folder, AppsOutcome& outcome, const OperationContext& context)
{
    const std::wstring earlier = earlier_kept_program(unity_folder);
    if (named_by_an_entry(HKEY_LOCAL_MACHINE, earlier) || named_by_an_entry(HKEY_CURRENT_USER, earlier)) return;
    try {
        Folders folders(context);
        if (entry_kind(folders, earlier) == EntryKind::missing) return;
        const std::wstring long_form = long_path(earlier);
        const OpenFolder folder = open_folder(folders, parent_path(long_form));
        if (!folder) return;
        HeldFileWait wait = no_wait();
        const Opened file = open_checked(*folder, kept_program_name, deleting_checked, wait, messages::cannot_read);
        if (const std::optional<Distrust> distrust = distrust_of(file.handle, earlier)) {
            outcome.earlier_copy = messages::earlier_program_untrusted + earlier +
                                   (distrust->kind == Distrust::Kind::owner ? messages::backup_owned_by_other
                                                                            : messages::backup_writable_by_others) +
                                   distrust->accounts;
        } else if (const unsigned long error = try_delete_entry(file.handle); error != ERROR_SUCCESS) {
            throw_filesystem_error("delete", earlier, error);
        } else {
            outcome.earlier_copy = messages::earlier_program_removed + earlier;
        }
    } catch (const std::exception& failure) {
        outcome.earlier_copy = messages::earlier_program_not_removed + earlier + L": " + error_text(failure);
    }
    log_event(context, outcome.earlier_copy.substr(1));
}

// The finished installations of the Unity folder, newest first; none when the folder is gone.
std::vector<std::wstring> finished_installations(Folders& folders, const std::wstring& unity_folder)
{
    if (entry_kind(folders, unity_folder) != EntryKind::directory) return {};
    return installed_backups_newest_first(folders, append_path(unity_folder, backup_root_name));
}

// The places the Unity folder was moved from whose entries are left over: where its records say
// they were made, with an entry, and without a finished installation now (the folder is gone, or
// holds nothing installed). A copy of the Unity folder that still holds its installations keeps its own.
std::vector<std::wstring> places_moved_from(Folders& folders, const std::wstring& unity_folder)
{
    std::vector<std::wstring> places;
    const std::wstring own = apps_entry_name(unity_folder);
    for (const std::wstring& place : recorded_unity_folders(folders, append_path(unity_folder, backup_root_name))) {
        if (apps_entry_name(place) == own || !has_apps_entry(place)) continue;
        try {
            if (!finished_installations(folders, place).empty()) continue;
        } catch (const std::exception&) {
            continue;  // a place that cannot be looked at keeps its entry
        }
        places.push_back(place);
    }
    return places;
}

// Removes the entries of the places the Unity folder was moved from.
void remove_moved_from(const std::vector<std::wstring>& places, AppsOutcome& outcome, const OperationContext& context)
{
    for (const std::wstring& place : places) {
        if (!remove_apps_entry(place)) continue;
        outcome.moved_from.push_back(place);
        log_event(context, messages::log_apps_entry_removed + apps_entry_name(place));
    }
}

}  // namespace

std::wstring kept_program_path(bool machine_wide)
{
    // UserProgramFiles is LocalAppData\Programs, where a Windows without that known folder has it too
    CoTaskText folder;
    std::wstring programs;
    if (SUCCEEDED(SHGetKnownFolderPath(machine_wide ? FOLDERID_ProgramFiles : FOLDERID_UserProgramFiles, 0, nullptr,
                                       folder.put())))
        programs = folder.get();
    else if (!machine_wide && SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, folder.put())))
        programs = append_path(folder.get(), L"Programs");
    else
        throw_operation_error(messages::known_folder_unknown);
    return append_path(append_path(programs, kept_program_folder), kept_program_name);
}

std::wstring uninstall_command(const std::wstring& kept_program, const std::wstring& unity_folder, bool quiet)
{
    return quote_argument(kept_program) + L" --uninstall --path " + quote_argument(unity_folder) +
           (quiet ? L" --quiet" : L"");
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

bool has_apps_entry(const std::wstring& unity_folder)
{
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegistryKey key;
        if (RegOpenKeyExW(hive, entry_key(unity_folder).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) ==
            ERROR_SUCCESS)
            return true;
    }
    return false;
}

AppsOutcome settle_apps_entry(const std::wstring& unity_folder, const AppsRegistration& registration,
                              const OperationContext& context)
{
    AppsOutcome outcome;
    if (registration.program_file.empty() || unity_folder.empty()) return outcome;
    const KeptProgramTurn turn;
    const bool earlier_copy = entry_runs_earlier_copy(unity_folder);
    try {
        Folders folders(context);
        const std::vector<std::wstring> installed = finished_installations(folders, unity_folder);
        const std::vector<std::wstring> moved_from = places_moved_from(folders, unity_folder);
        if (!installed.empty()) {
            const std::wstring kept = kept_program_path(registration.machine_wide);
            keep_program(registration.program_file, kept, registration.machine_wide, context);
            const bool changed = write_entry(unity_folder, registration, kept, installed_kib(folders, installed.front()));
            std::vector<std::wstring> carried;
            for (const std::wstring& place : moved_from)
                for (const std::wstring& project : apps_entry_projects(place)) carried.push_back(project);
            RegistryKey key;
            if (RegOpenKeyExW(hive_of(registration.machine_wide), entry_key(unity_folder).c_str(), 0,
                              KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS)
                name_projects(key.get(), hive_of(registration.machine_wide), folders, unity_folder, installed, carried);
            remove_moved_from(moved_from, outcome, context);
            if (earlier_copy) remove_earlier_copy(unity_folder, outcome, context);
            if (!changed) return outcome;
            outcome.entry = AppsOutcome::Entry::written;
            outcome.kept_program = kept;
            log_event(context, messages::log_apps_entry + std::wstring(registration.machine_wide ? L"HKLM\\" : L"HKCU\\") +
                      entry_key(unity_folder));
            return outcome;
        }
        remove_moved_from(moved_from, outcome, context);
        if (remove_apps_entry(unity_folder)) {
            outcome.entry = AppsOutcome::Entry::removed;
            log_event(context, messages::log_apps_entry_removed + apps_entry_name(unity_folder));
        }
        remove_unnamed_program(registration.machine_wide, outcome, context);
        if (earlier_copy) remove_earlier_copy(unity_folder, outcome, context);
    } catch (const std::exception& failure) {
        outcome.failure = error_text(failure);
        log_event(context, (outcome.entry == AppsOutcome::Entry::removed ? messages::kept_program_not_removed_line
                                                                : messages::apps_entry_not_settled) +
                  outcome.failure);
    }
    return outcome;
}

void remove_kept_programs_after(const std::wstring& process_handle)
{
    const HANDLE process = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(process_handle.c_str(), nullptr, 10)));
    WaitForSingleObject(process, INFINITE);
    const KeptProgramTurn turn;
    for (const bool machine_wide : {true, false}) {
        try {
            const std::wstring kept = kept_program_path(machine_wide);
            if (named_by_an_entry(hive_of(machine_wide), kept)) continue;
            // this copy runs no operation of its own
            Folders folders;
            if (path_exists(folders, kept) && !same_file(kept, running_program(), quiet_context()))
                delete_kept_program(kept, quiet_context());
        } catch (const std::exception&) {
            // what cannot be removed stays; the next uninstall tries again
        }
    }
}

}  // namespace kelvane
