#include "packages/inspection.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "files/entries.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"
#include "packages/package_lines.h"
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

// Where a package of the list lies in the project: a folder to compare, or what the lock file says
// of a package that has none.
struct Located {
    bool compared = false;
    bool embedded = false;
    std::wstring folder;
    std::wstring lock_state;  // when not compared
};

Located locate(Folders& folders, const std::wstring& project, const nlohmann::json& dependencies,
               const PackageRecord& record)
{
    Located located;
    const std::wstring embedded_folder = embedded_package_folder(project, record);
    // a folder found is kept for the reading of its files
    located.embedded = keep_if_folder(folders, embedded_folder);
    located.folder = located.embedded ? embedded_folder : package_cache_folder(project, record);
    const bool found = keep_if_folder(folders, located.folder);
    located.compared = found && (located.embedded || lock_entry_matches(dependencies, record));
    if (!located.compared) located.lock_state = lock_state(dependencies, record, found);
    return located;
}

}  // namespace

std::wstring run_inspect_packages(const std::wstring& project_path, const OperationContext& context)
{
    // every folder of the project is opened and checked once for the whole report
    Folders folders(context);
    // The package list is parsed while the project is validated and its lock file read (a failure of
    // the validation comes first); its translated files are hashed later, beside the reading of the
    // project's files, and a failure of the list comes before any failure of that reading.
    std::wstring project;
    nlohmann::json dependencies;
    UncheckedPackageList read;
    for_each_index(2, [&](std::size_t task) {
        if (task == 1) {
            read = read_unchecked_package_list();
            return;
        }
        project = validate_project_folder(folders, project_path, supported_editor_version).project_folder;
        dependencies = read_lock_dependencies(folders, project);
    });
    if (read.failure) check_package_list(read);
    const PackageList& list = read.list;

    // Where each package lies is found on the pool, the packages up to the first failure kept; the
    // files of the folders to compare (package.json first) are then read all at once on the pool, and
    // the report is written in list order, each failure raised where a pass over the packages one
    // after another would have met it.
    std::vector<Outcome<Located>> places = outcomes_of<Located>(
        list.size(), [&](std::size_t p) { return locate(folders, project, dependencies, list[p]); });
    std::vector<Located> located;
    Outcome<void> stopped;
    for (Outcome<Located>& place : places) {
        if (place.failed()) {
            stopped.failure = place.failure;
            break;
        }
        located.push_back(std::move(*place.value));
    }
    std::vector<std::wstring> paths;
    std::vector<std::size_t> first_path(located.size());
    for (std::size_t p = 0; p < located.size(); ++p) {
        first_path[p] = paths.size();
        if (!located[p].compared) continue;
        paths.push_back(append_path(located[p].folder, L"package.json"));
        for (const PackageFileRecord& file : list[p].files) paths.push_back(package_file_path(located[p].folder, file.relative_path));
    }
    // The checks of the translated files, which only hash, are taken in turn with the reads, which
    // mostly wait for the file system.
    std::vector<Outcome<std::string>> digests(paths.size());
    std::vector<Outcome<void>> checks(read.translated_files.size());
    const std::size_t pairs = std::min(paths.size(), checks.size());
    for_each_index(paths.size() + checks.size(), [&](std::size_t task) {
        const bool read_task = task < 2 * pairs ? task % 2 == 0 : paths.size() > pairs;
        const std::size_t index = task < 2 * pairs ? task / 2 : task - pairs;
        if (read_task)
            digests[index] = outcome_of<std::string>([&] { return file_state_digest(folders, paths[index]); });
        else
            checks[index] = outcome_of<void>([&] { check_translated_file(*read.translated_files[index]); });
    });
    raise_package_list_failure(read, checks);

    std::wstring report;
    for (std::size_t p = 0; p < located.size(); ++p) {
        const PackageRecord& record = list[p];
        if (!located[p].compared) {
            report += package_line(record, located[p].lock_state) + L"\n";
            continue;
        }
        PackageFolderState state;
        const auto package_json = digests.begin() + static_cast<std::ptrdiff_t>(first_path[p]);
        if (package_json->get() == record.package_json_sha256)
            state = folder_state_of(record, std::vector<Outcome<std::string>>(
                                                package_json + 1, package_json + 1 + static_cast<std::ptrdiff_t>(record.files.size())));
        report += package_line(record, comparison_text(located[p].embedded ? L"Packages" : L"Library/PackageCache", state));
    }
    stopped.raise();
    return report;
}

}  // namespace kelvane
