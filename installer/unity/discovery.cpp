#include "unity/discovery.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <vector>

#include "files/entries.h"
#include "files/reading.h"
#include "files/security.h"
#include "foundation/digest.h"
#include "foundation/handles.h"
#include "foundation/json_reading.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "unity/editor.h"
#include "unity/hub_places.h"

namespace kelvane {

namespace {

constexpr wchar_t uninstall_key[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t profile_list_key[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr wchar_t apps_entry_prefix[] = L"Kelvane-";
constexpr std::size_t apps_entry_digits = 16;

// Appends the Editor folder that `path` names when editor validation accepts it; a refusal of
// any kind passes the candidate over.
void add_if_editor(Folders& folders, const std::wstring& path, bool allow_other_version, std::vector<std::wstring>& found)
{
    try {
        found.push_back(validate_editor_folder(folders, path, allow_other_version).editor_folder);
    } catch (...) {
    }
}

// The Hub editor folders under the Program Files folders and on every fixed drive, in search order.
std::vector<std::wstring> hub_folders()
{
    std::vector<std::wstring> folders;
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)"}) {
        const std::wstring value = environment_value(name);
        if (!value.empty()) folders.push_back(append_path(value, L"Unity\\Hub\\Editor"));
    }
    wchar_t drives[512] = {};
    const DWORD drives_length = GetLogicalDriveStringsW(512, drives);
    if (drives_length != 0 && drives_length <= 511) {
        for (const wchar_t* root = drives; *root != L'\0'; root += std::wcslen(root) + 1) {
            if (GetDriveTypeW(root) != DRIVE_FIXED) continue;
            for (const wchar_t* below : {L"Unity\\Hub\\Editor", L"Program Files\\Unity\\Hub\\Editor", L"Unity Hub\\Editor"})
                folders.push_back(append_path(root, below));
        }
    }
    return folders;
}

// Every direct entry of a Hub editor folder that validates; a folder that is missing, not a
// folder or cannot be listed adds what was found before the failure.
void add_hub_entries(Folders& folders, const std::wstring& folder, bool allow_other_version,
                     std::vector<std::wstring>& found)
{
    std::vector<FolderEntry> entries;
    try {
        if (entry_kind(folders, folder) != EntryKind::directory) return;
        entries = list_folder(*open_folder(folders, folder));
    } catch (...) {
        return;
    }
    for (const FolderEntry& entry : entries) add_if_editor(folders, append_path(folder, entry.name), allow_other_version, found);
}

// The roaming application data folders of every user profile on the machine (ProfileList).
std::vector<std::wstring> profiles_roaming_folders()
{
    std::vector<std::wstring> found;
    RegistryKey profiles;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, profile_list_key, 0, KEY_READ | KEY_WOW64_64KEY, profiles.put()) != ERROR_SUCCESS)
        return found;
    for (DWORD index = 0;; ++index) {
        wchar_t name[512];
        DWORD name_length = 512;
        if (RegEnumKeyExW(profiles.get(), index, name, &name_length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return found;
        RegistryKey profile;
        if (RegOpenKeyExW(profiles.get(), name, 0, KEY_READ, profile.put()) != ERROR_SUCCESS) continue;
        std::vector<wchar_t> path(32768);
        DWORD size = static_cast<DWORD>(path.size() * sizeof(wchar_t));
        // ProfileImagePath is REG_EXPAND_SZ ("%SystemDrive%\Users\name")
        if (RegGetValueW(profile.get(), nullptr, L"ProfileImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                         nullptr, path.data(), &size) != ERROR_SUCCESS)
            continue;
        std::vector<wchar_t> expanded(32768);
        const DWORD length = ExpandEnvironmentStringsW(path.data(), expanded.data(), static_cast<DWORD>(expanded.size()));
        if (length == 0 || length > expanded.size()) continue;
        found.push_back(append_path(expanded.data(), L"AppData\\Roaming"));
    }
}

// The folders where the machine's settings and the Hub's settings put editors: the machine-wide
// editors folder, the running user's Hub install location and, when elevated, every profile's.
std::vector<std::wstring> configured_editor_folders(Folders& folders)
{
    std::vector<std::wstring> found;
    if (auto folder = machine_wide_editors_folder(folders)) found.push_back(*folder);
    std::vector<std::wstring> roaming;
    if (const std::wstring own = environment_value(L"APPDATA"); !own.empty()) roaming.push_back(own);
    if (runs_elevated(folders.context()))
        for (const std::wstring& folder : profiles_roaming_folders()) roaming.push_back(folder);
    for (const std::wstring& folder : roaming)
        if (auto location = hub_install_location(folders, folder))
            found.push_back(*location);
    return found;
}

// The install locations of the uninstall entries whose display name holds "Unity".
void add_uninstall_entries(Folders& folders, HKEY hive, REGSAM view, bool allow_other_version,
                           std::vector<std::wstring>& found)
{
    RegistryKey uninstall;
    if (RegOpenKeyExW(hive, uninstall_key, 0, KEY_READ | view, uninstall.put()) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[512];
        DWORD name_length = 512;
        if (RegEnumKeyExW(uninstall.get(), index, name, &name_length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return;
        if (is_apps_entry_name(name)) continue;
        RegistryKey entry;
        if (RegOpenKeyExW(uninstall.get(), name, 0, KEY_READ, entry.put()) != ERROR_SUCCESS) continue;
        const auto display_name = read_string_value(entry.get(), L"DisplayName", 2048);
        if (!display_name || display_name->find(L"Unity") == std::wstring::npos) continue;
        const auto location = read_string_value(entry.get(), L"InstallLocation", 65536);
        if (location) add_if_editor(folders, *location, allow_other_version, found);
    }
}

bool path_less(const std::wstring& a, const std::wstring& b)
{
    return std::filesystem::path(a).compare(std::filesystem::path(b)) < 0;
}

bool path_equal(const std::wstring& a, const std::wstring& b)
{
    return std::filesystem::path(a).compare(std::filesystem::path(b)) == 0;
}

}  // namespace

std::optional<std::wstring> read_string_value(HKEY key, const wchar_t* name, DWORD byte_limit)
{
    std::vector<wchar_t> buffer(byte_limit / sizeof(wchar_t));
    DWORD type = 0;
    DWORD size = byte_limit;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    const size_t characters = std::min<size_t>(size / sizeof(wchar_t), buffer.size());
    const auto end = std::find(buffer.begin(), buffer.begin() + characters, L'\0');
    return std::wstring(buffer.begin(), end);
}


std::wstring apps_entry_name(const std::wstring& unity_folder)
{
    Folders folders;
    OpenFolder opened;
    try {
        opened = open_folder(folders, unity_folder);
    } catch (const std::exception&) {
        // named by the path as given, like a folder that is gone
    }
    std::wstring path = display_path(opened ? opened->final_path() : unity_folder);
    if (path.size() > 3 && path.back() == L'\\') path.pop_back();
    const std::string digest = sha256_hex(wide_to_utf8(lower_case(path)));
    return apps_entry_prefix + utf8_to_wide(digest.substr(0, apps_entry_digits));
}

bool is_apps_entry_name(const std::wstring& name)
{
    const std::size_t prefix = std::wcslen(apps_entry_prefix);
    if (name.size() != prefix + apps_entry_digits || name.compare(0, prefix, apps_entry_prefix) != 0) return false;
    return std::all_of(name.begin() + prefix, name.end(),
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

std::vector<std::wstring> run_discover(bool allow_other_version, const OperationContext& context)
{
    Folders folders(context);
    std::vector<std::wstring> found;
    for (const auto& folder : hub_folders()) add_hub_entries(folders, folder, allow_other_version, found);
    for (const auto& folder : configured_editor_folders(folders)) add_hub_entries(folders, folder, allow_other_version, found);
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
            add_uninstall_entries(folders, hive, view, allow_other_version, found);
    std::sort(found.begin(), found.end(), path_less);
    found.erase(std::unique(found.begin(), found.end(), path_equal), found.end());
    return found;
}

}  // namespace kelvane
