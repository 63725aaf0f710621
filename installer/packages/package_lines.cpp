#include "packages/package_lines.h"

#include "foundation/messages.h"
#include "foundation/text.h"
#include "packages/project_packages.h"

namespace kelvane {

namespace {

// The version and the source a lock entry names, as the Package Manager shows them.
std::wstring locked_version_and_source(const nlohmann::json& entry)
{
    const std::string source = entry["source"].get<std::string>();
    const nlohmann::json& version = entry.contains("version") ? entry["version"] : nlohmann::json();
    const std::wstring version_text = version.is_string() ? bounded_text(utf8_to_wide(version.get<std::string>())) : L"";
    if (source == "registry") return version_text + messages::locked_from_registry;
    if (source == "builtin") return version_text + messages::locked_builtin;
    if (source == "git") return messages::locked_from_git;
    if (source == "local") return messages::locked_from_local_folder;
    if (source == "local-tarball") return messages::locked_from_tarball;
    if (source == "embedded") return messages::locked_from_embedded;
    return messages::locked_from_other_source + bounded_text(utf8_to_wide(source));
}

}  // namespace

std::wstring package_line(const PackageRecord& record, const std::wstring& state)
{
    return utf8_to_wide(record.name) + L" " + utf8_to_wide(record.version) + L" — " + state;
}

std::wstring lock_state(const nlohmann::json& dependencies, const PackageRecord& record, bool cache_folder_found)
{
    if (!lock_lists_package(dependencies, record)) {
        if (!cache_folder_found) return messages::package_not_found;
        return dependencies.is_null() ? messages::package_without_lock_file : messages::package_not_in_lock_file;
    }
    if (lock_entry_matches(dependencies, record)) {
        // a confirmed cache folder is compared, not described
        const nlohmann::json& entry = dependencies[record.name];
        return entry["source"] == "registry" ? messages::package_not_downloaded : messages::package_builtin_in_editor;
    }
    return messages::package_locked + locked_version_and_source(dependencies[record.name]) +
           messages::package_translated_for + utf8_to_wide(record.version);
}

}  // namespace kelvane
