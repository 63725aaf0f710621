#include "unity/hub_places.h"

#include <windows.h>

#include <algorithm>

#include "files/entries.h"
#include "files/reading.h"
#include "foundation/json_reading.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// The folder in canonical form when it is an absolute path of an existing folder; else empty.
std::wstring existing_folder(const std::wstring& path)
{
    try {
        const std::wstring folder = canonical_absolute_path(path);
        Folders folders;
        return entry_kind(folders, folder) == EntryKind::directory ? folder : std::wstring();
    } catch (const std::exception&) {
        return {};
    }
}

// A settings file, parsed; null when it is missing, unreadable or not JSON.
nlohmann::json settings_file(Folders& folders, const std::wstring& file)
{
    try {
        return parse_json_with_depth_limit(read_file_bytes(folders, file), file, L"");
    } catch (...) {
        return nullptr;
    }
}

// The folder a JSON settings file names: the file's whole value when `key` is null (the Hub writes
// its install location as a bare JSON string), else the string under `key` of its object. Nothing
// when the file is missing, unreadable, malformed or names no absolute folder.
std::optional<std::wstring> folder_in_settings(Folders& folders, const std::wstring& file, const char* key)
{
    try {
        const nlohmann::json settings = settings_file(folders, file);
        const nlohmann::json& value = key == nullptr ? settings : settings.at(key);
        if (!value.is_string()) return std::nullopt;
        const std::wstring folder = utf8_to_wide(value.get<std::string>());
        if (folder.empty()) return std::nullopt;
        return canonical_absolute_path(folder, folders.context());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::wstring environment_value(const wchar_t* name)
{
    std::vector<wchar_t> value(32768);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    return length != 0 && length < value.size() ? std::wstring(value.data(), length) : std::wstring();
}

std::optional<std::wstring> machine_wide_editors_folder(Folders& folders)
{
    const std::wstring program_data = environment_value(L"ProgramData");
    if (program_data.empty()) return std::nullopt;
    return folder_in_settings(folders, append_path(program_data, L"Unity\\config\\services-config.json"),
                              "machineWideSecondaryInstallLocation");
}

std::optional<std::wstring> hub_install_location(Folders& folders, const std::wstring& roaming_folder)
{
    return folder_in_settings(folders, append_path(roaming_folder, L"UnityHub\\secondaryInstallPath.json"), nullptr);
}

std::wstring hub_editor_folder()
{
    Folders folders;
    const std::wstring roaming = environment_value(L"APPDATA");
    std::optional<std::wstring> custom = roaming.empty() ? std::nullopt : hub_install_location(folders, roaming);
    if (custom && !existing_folder(*custom).empty()) return *custom;
    std::optional<std::wstring> machine_wide = machine_wide_editors_folder(folders);
    if (machine_wide && !existing_folder(*machine_wide).empty()) return *machine_wide;
    const std::wstring program_files = environment_value(L"ProgramFiles");
    return program_files.empty() ? std::wstring() : existing_folder(append_path(program_files, L"Unity\\Hub\\Editor"));
}

std::vector<std::wstring> hub_projects(const std::wstring& editor_version)
{
    std::vector<std::wstring> projects;
    const std::wstring roaming = environment_value(L"APPDATA");
    if (roaming.empty()) return projects;
    Folders folders;
    const nlohmann::json listed = settings_file(folders, append_path(roaming, L"UnityHub\\projects-v1.json"));
    if (!listed.is_object() || !listed.contains("data") || !listed["data"].is_object()) return projects;
    for (const auto& [key, project] : listed["data"].items()) {
        if (!project.is_object() || !project.contains("path") || !project["path"].is_string() ||
            !project.contains("version") || !project["version"].is_string())
            continue;
        try {
            if (utf8_to_wide(project["version"].get<std::string>()) != editor_version) continue;
            const std::wstring folder = existing_folder(utf8_to_wide(project["path"].get<std::string>()));
            if (!folder.empty() && std::find(projects.begin(), projects.end(), folder) == projects.end())
                projects.push_back(folder);
        } catch (const std::exception&) {
            // an entry that is not UTF-8 is passed over
        }
    }
    return projects;
}

}  // namespace kelvane
