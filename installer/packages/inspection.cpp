#include "packages/inspection.h"

#include <algorithm>

#include "files/entries.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "packages/package_list.h"
#include "packages/project_packages.h"
#include "unity/editor.h"
#include "unity/project.h"

namespace kelvane {

namespace {

std::wstring comparison_text(const std::wstring& location, const PackageFolderState& state)
{
    if (!state.package_json_matches) return location + L", отличается package.json\n";
    std::wstring text = location + L", совпадает " + std::to_wstring(state.translated_count) +
                        L", ожидает обновления " + std::to_wstring(state.pending_count) + L", отличаются " +
                        std::to_wstring(state.changed_files.size()) + L"\n";
    for (std::wstring path : state.changed_files) {
        std::replace(path.begin(), path.end(), L'\\', L'/');
        text += L"    " + path + L"\n";
    }
    return text;
}

}  // namespace

std::wstring run_inspect_packages(const std::wstring& project_path)
{
    // every folder of the project is opened and checked once for the whole report
    Folders folders;
    const std::wstring project = validate_project_folder(folders, project_path, supported_editor_version).project_folder;
    const nlohmann::json dependencies = read_lock_dependencies(folders, project);
    const PackageList list = read_package_list();

    std::wstring report;
    for (const PackageRecord& record : list) {
        const std::wstring embedded_folder = embedded_package_folder(project, record);
        require_plain_path(folders, embedded_folder);
        const bool embedded = entry_kind(folders, embedded_folder) == EntryKind::directory;
        const std::wstring folder = embedded ? embedded_folder : package_cache_folder(project, record);
        require_plain_path(folders, folder);
        report += utf8_to_wide(record.name) + L" " + utf8_to_wide(record.version) + L" — ";
        if (entry_kind(folders, folder) != EntryKind::directory)
            report += L"пакет с проверенным отпечатком не найден\n";
        else if (embedded || lock_entry_matches(dependencies, record))
            report += comparison_text(embedded ? L"Packages" : L"Library/PackageCache",
                                      compare_package_folder(folders, record, folder));
        else
            report += L"кэш найден, активная версия пакета не подтверждена\n";
    }
    return report;
}

}  // namespace kelvane
