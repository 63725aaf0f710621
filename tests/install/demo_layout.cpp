/*
 * Copies the demo into a folder of the test's own, runs the installation on that copy in process,
 * and reads the outcome back from disk as plain values to compare. The paths in DemoLayout derive
 * from one root, so an install changes the copy and not the template. A check takes user_state
 * before and after a run and hands both to state_differences; backup_folders and status_of look at
 * the backups separately.
 */
#include "demo_layout.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "support/test_support.h"

namespace kelvane::tests {

namespace {

bool is_backup_path(const std::string& path)
{
    // With position 0, rfind can match only at the start. The closing slash drops the folder's own
    // entry too, yet keeps a sibling such as "Unity/KelvaneBackupsOld/".
    return path.rfind("Unity/KelvaneBackups/", 0) == 0 || path.rfind("Project/KelvaneBackups/", 0) == 0;
}

}  // namespace

DemoLayout lay_out_demo(const std::wstring& root)
{
    copy_tree(canonical_absolute_path(utf8_to_wide(KELVANE_DEMO_TEMPLATE), tests::test_context()), root);
    return DemoLayout{root, append_path(root, L"Unity"), append_path(root, L"Unity\\Editor"),
                      append_path(root, L"Project")};
}

InstallRequest demo_install(const DemoLayout& demo, bool with_project, bool packages)
{
    return InstallRequest{demo.unity_root, with_project ? demo.project_folder : L"", false, packages};
}

std::wstring install_demo(const DemoLayout& demo, bool with_project, bool packages)
{
    return run_install(demo_install(demo, with_project, packages), tests::test_context()).backup_folder;
}

std::wstring install_failure(const DemoLayout& demo)
{
    return failure_text([&] { install_demo(demo); });
}

TreeState user_state(const DemoLayout& demo)
{
    TreeState state = snapshot_tree(demo.root);
    std::erase_if(state, [](const auto& entry) { return is_backup_path(entry.first); });
    return state;
}

std::vector<std::string> state_differences(const TreeState& before, const TreeState& after)
{
    const std::map<std::string, std::string> old_state(before.begin(), before.end());
    const std::map<std::string, std::string> new_state(after.begin(), after.end());
    std::vector<std::string> differences;
    for (const auto& [path, content] : old_state) {
        const auto found = new_state.find(path);
        if (found == new_state.end())
            differences.push_back("missing: " + path);
        else if (found->second != content)
            differences.push_back("changed: " + path);
    }
    // A lost folder is reported above, a new one is not, though its files are: adding "A/" and
    // "A/x" gives only "added: A/x".
    for (const auto& [path, content] : new_state)
        if (!old_state.contains(path) && path.back() != '/') differences.push_back("added: " + path);
    return differences;
}

std::vector<std::wstring> backup_folders(const DemoLayout& demo)
{
    std::vector<std::wstring> folders;
    const std::wstring backup_root = append_path(demo.unity_root, L"KelvaneBackups");
    // One slash, at the end, marks a direct subfolder: "b1/" counts, "b1/files/" has two and
    // "Kelvane.exe" none.
    for (const std::string& name : list_tree(backup_root))
        if (std::count(name.begin(), name.end(), '/') == 1 && name.back() == '/')
            folders.push_back(append_path(backup_root, utf8_to_wide(name.substr(0, name.size() - 1))));
    return folders;
}

std::wstring only_backup(const DemoLayout& demo)
{
    const std::vector<std::wstring> folders = backup_folders(demo);
    return folders.size() == 1 ? folders[0] : L"";
}

std::string status_of(const std::wstring& backup)
{
    const std::wstring status = backup + L"\\status.txt";
    // A missing and an empty status file give the same result.
    return exists(status) ? read_file(status) : "";
}

std::string source_file(const std::wstring& relative) { return read_file(source_path(relative)); }

TreeState original_package(const std::string& name)
{
    return snapshot_tree(source_path(L"demo\\packages\\original\\" + utf8_to_wide(name)));
}

TreeState translated_package(const std::string& name)
{
    std::map<std::string, std::string> files;
    for (auto& entry : original_package(name)) files.insert(entry);
    // Must follow the originals and assign by key, since insert would keep the original bytes of a
    // path both trees have.
    for (auto& entry : snapshot_tree(source_path(L"demo\\packages\\translated\\" + utf8_to_wide(name))))
        files[entry.first] = entry.second;
    return TreeState(files.begin(), files.end());
}

}  // namespace kelvane::tests
