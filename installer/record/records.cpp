#include "record/records.h"

#include <algorithm>

#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

constexpr wchar_t packages_prefix[] = L"Packages\\";

}  // namespace

BackupManifest project_part(const BackupManifest& manifest)
{
    BackupManifest part = manifest;
    std::erase_if(part.entries, [](const BackupEntry& entry) { return entry.target.base != TargetBase::project_folder; });
    return part;
}

Target package_file_target(const std::string& package_path)
{
    std::wstring relative = packages_prefix + utf8_to_wide(package_path);
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    return Target{TargetBase::project_folder, relative};
}

Target package_copy_target(const std::string& package_name)
{
    return Target{TargetBase::project_folder, packages_prefix + utf8_to_wide(package_name)};
}

std::string package_path_of(const Target& target)
{
    const std::wstring prefix = packages_prefix;
    if (target.base != TargetBase::project_folder || target.relative.compare(0, prefix.size(), prefix) != 0) return {};
    std::string path = wide_to_utf8(target.relative.substr(prefix.size()));
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::wstring target_path_in(const BackupManifest& manifest, const Target& target)
{
    switch (target.base) {
    case TargetBase::editor_folder: return append_path(manifest.editor_folder, target.relative);
    case TargetBase::unity_folder: return append_path(parent_path(manifest.editor_folder), target.relative);
    case TargetBase::project_folder: return append_path(manifest.project_folder, target.relative);
    }
    return {};
}

}  // namespace kelvane
