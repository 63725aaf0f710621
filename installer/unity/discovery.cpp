#include "unity/discovery.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <vector>

#include "files/entries.h"
#include "foundation/handles.h"
#include "foundation/paths.h"
#include "unity/editor.h"

namespace kelvane {

namespace {

constexpr wchar_t uninstall_key[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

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
    std::vector<wchar_t> value(32768);
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)"}) {
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length != 0 && length < value.size())
            folders.push_back(append_path(std::wstring(value.data(), length), L"Unity\\Hub\\Editor"));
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

// A REG_SZ value as text up to its first NUL, within `byte_limit` bytes; nothing for a value of
// another type, a missing value or one larger than the limit.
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

std::vector<std::wstring> run_discover(bool allow_other_version)
{
    Folders folders;
    std::vector<std::wstring> found;
    for (const auto& folder : hub_folders()) add_hub_entries(folders, folder, allow_other_version, found);
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
            add_uninstall_entries(folders, hive, view, allow_other_version, found);
    std::sort(found.begin(), found.end(), path_less);
    found.erase(std::unique(found.begin(), found.end(), path_equal), found.end());
    return found;
}

}  // namespace kelvane
