#include "packages/project_packages.h"

#include <algorithm>

#include "files/entries.h"
#include "files/reading.h"
#include "foundation/json_reading.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"
#include "packages/lock_fields.h"

namespace kelvane {

nlohmann::json read_lock_dependencies(Folders& folders, const std::wstring& project_folder)
{
    const std::wstring lock_file = append_path(project_folder, L"Packages/packages-lock.json");
    if (!path_exists(folders, lock_file)) return nullptr;
    const Bytes content = read_file_bytes(folders, lock_file);
    const nlohmann::json root =
        parse_json_with_depth_limit(content, display_path(long_path(lock_file)), messages::lock_dependencies_unreadable);
    if (!root.is_object() || !root.contains("dependencies") || !root["dependencies"].is_object())
        throw_operation_error(messages::lock_dependencies_unreadable);
    return used_lock_fields(root["dependencies"]);
}

bool lock_lists_package(const nlohmann::json& dependencies, const PackageRecord& record)
{
    return dependencies.is_object() && dependencies.contains(record.name);
}

namespace {

// A field of a package's entry in the lock file; a missing one is refused by its name.
const nlohmann::json& lock_field(const nlohmann::json& entry, const char* field, const PackageRecord& record)
{
    if (!entry.contains(field))
        throw_operation_error(messages::lock_field_missing + utf8_to_wide(std::string("\"") + field + "\" — ") +
                              utf8_to_wide(record.name));
    return entry[field];
}

}  // namespace

bool lock_entry_matches(const nlohmann::json& dependencies, const PackageRecord& record)
{
    if (!lock_lists_package(dependencies, record)) return false;
    const nlohmann::json& entry = dependencies[record.name];
    if (!entry.is_object()) throw_operation_error(messages::lock_entry_not_object + utf8_to_wide(record.name));
    const nlohmann::json& source = lock_field(entry, "source", record);
    if (!source.is_string())
        throw_operation_error(messages::lock_field_not_text + utf8_to_wide("\"source\" — " + record.name));
    if (source != "registry" && source != "builtin") return false;
    return lock_field(entry, "version", record) == nlohmann::json(record.version);
}

std::wstring package_file_path(const std::wstring& folder, const std::wstring& relative_path)
{
    return append_path(folder, package_relative_path(relative_path));
}

std::wstring package_relative_path(const std::wstring& relative_path)
{
    std::wstring joined;
    for (const wchar_t c : relative_path) {
        const bool separator = c == L'\\' || c == L'/';
        if (!separator)
            joined += c;
        else if (!joined.empty() && joined.back() != L'\\')
            joined += L'\\';
    }
    return joined;
}

std::string file_state_digest(Folders& folders, const std::wstring& path)
{
    // One open tells whether the file exists, whether it is a file, and what it holds.
    const FileState state = read_file_state(folders, path);
    if (state.kind == EntryKind::missing) return "-";
    if (state.kind != EntryKind::regular_file) throw_operation_error(messages::file_expected + path);
    return state.digest;
}

std::vector<Outcome<std::string>> file_state_digests(Folders& folders, const PackageRecord& record,
                                                     const std::wstring& folder)
{
    return outcomes_of<std::string>(record.files.size(), [&](std::size_t i) {
        return file_state_digest(folders, package_file_path(folder, record.files[i].relative_path));
    });
}

PackageFolderState compare_package_folder(Folders& folders, const PackageRecord& record, const std::wstring& folder)
{
    if (!package_json_matches(folders, record, folder)) return PackageFolderState{};
    return folder_state_of(record, file_state_digests(folders, record, folder));
}

bool package_json_matches(Folders& folders, const PackageRecord& record, const std::wstring& folder)
{
    return file_state_digest(folders, append_path(folder, L"package.json")) == record.package_json_sha256;
}

PackageFolderState folder_state_of(const PackageRecord& record, const std::vector<Outcome<std::string>>& digests)
{
    PackageFolderState state;
    state.package_json_matches = true;
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const PackageFileRecord& file = record.files[i];
        digests[i].raise();
        const std::string& digest = *digests[i].value;
        if (digest == file.translated_sha256)
            ++state.translated_count;
        else if (is_accepted_state(file, digest))
            ++state.pending_count;
        else
            state.changed_files.push_back(file.relative_path);
    }
    return state;
}

std::wstring embedded_package_folder(const std::wstring& project_folder, const PackageRecord& record)
{
    return embedded_package_folder(project_folder, record.name);
}

std::wstring embedded_package_folder(const std::wstring& project_folder, const std::string& package_name)
{
    return append_path(append_path(project_folder, L"Packages"), utf8_to_wide(package_name));
}

namespace {

// The editor's built-in packages, below its Editor folder.
constexpr wchar_t builtin_packages[] = L"Data/Resources/PackageManager/BuiltInPackages";

}  // namespace

std::wstring package_cache_folder(const std::wstring& project_folder, const PackageRecord& record)
{
    return append_path(project_folder, package_cache_place(record).relative);
}

std::wstring builtin_package_folder(const std::wstring& editor_folder, const PackageRecord& record)
{
    return append_path(append_path(editor_folder, builtin_packages), utf8_to_wide(record.name));
}

Target package_cache_place(const PackageRecord& record)
{
    return Target{TargetBase::project_folder,
                  L"Library\\PackageCache\\" + utf8_to_wide(record.name + "@" + record.cache_fingerprint.substr(0, 12))};
}

Target builtin_package_place(const PackageRecord& record)
{
    std::wstring relative = std::wstring(builtin_packages) + L"\\" + utf8_to_wide(record.name);
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    return Target{TargetBase::editor_folder, relative};
}

}  // namespace kelvane
