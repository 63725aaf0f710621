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

std::wstring environment_value(const wchar_t* name)
{
    std::vector<wchar_t> value(32768);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    return length != 0 && length < value.size() ? std::wstring(value.data(), length) : std::wstring();
}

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

// A settings file below the folder that the environment variable names, parsed; null when it is
// missing or not JSON.
nlohmann::json setting_file(const wchar_t* variable, const wchar_t* below)
{
    const std::wstring base = environment_value(variable);
    if (base.empty()) return nullptr;
    try {
        Folders folders;
        const std::wstring path = append_path(base, below);
        if (entry_kind(folders, path) != EntryKind::regular_file) return nullptr;
        return parse_json_with_depth_limit(read_file_bytes(folders, path), L"");
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The folder a JSON text names, when it is an existing one; else empty.
std::wstring folder_named(const nlohmann::json& value)
{
    if (!value.is_string()) return {};
    try {
        return existing_folder(utf8_to_wide(value.get<std::string>()));
    } catch (const std::exception&) {
        return {};  // not UTF-8: not a folder to open
    }
}

}  // namespace

std::wstring hub_editor_folder()
{
    const std::wstring custom = folder_named(setting_file(L"APPDATA", L"UnityHub\\secondaryInstallPath.json"));
    if (!custom.empty()) return custom;
    const nlohmann::json machine = setting_file(L"ProgramData", L"Unity\\config\\services-config.json");
    if (machine.is_object() && machine.contains("machineWideSecondaryInstallLocation")) {
        const std::wstring machine_wide = folder_named(machine["machineWideSecondaryInstallLocation"]);
        if (!machine_wide.empty()) return machine_wide;
    }
    const std::wstring program_files = environment_value(L"ProgramFiles");
    return program_files.empty() ? std::wstring() : existing_folder(append_path(program_files, L"Unity\\Hub\\Editor"));
}

std::vector<std::wstring> hub_projects(const std::wstring& editor_version)
{
    std::vector<std::wstring> projects;
    const nlohmann::json listed = setting_file(L"APPDATA", L"UnityHub\\projects-v1.json");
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
