#include "backup/backup_search.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "backup/backup_folder.h"
#include "files/entries.h"
#include "files/reading.h"
#include "foundation/guid.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "record/backup_layout.h"
#include "unity/editor.h"

namespace kelvane {

namespace {

constexpr std::size_t stamp_length = 15;  // yyyymmdd-hhmmss

// The names of the folders in root that carry a backup folder name and are no links, in the order
// the file system lists them; none when root does not exist.
std::vector<std::wstring> backup_folder_names(Folders& folders, const std::wstring& root)
{
    std::vector<std::wstring> names;
    const OpenFolder folder = open_folder(folders, root);
    if (!folder) return names;
    for (const FolderEntry& entry : list_folder(*folder))
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            is_backup_folder_name(entry.name))
            names.push_back(entry.name);
    return names;
}

// Answers without failing: anything that cannot be looked at is not there.
bool holds_manifest(Folders& folders, const std::wstring& folder)
{
    try {
        return path_exists(folders, BackupLayout{folder, {}}.manifest());
    } catch (const std::exception&) {
        return false;
    }
}

// The Editor folder when `folder` is a Unity installation or its Editor folder, of any version.
std::optional<std::wstring> editor_folder_of(Folders& folders, const std::wstring& folder)
{
    try {
        return validate_editor_folder(folders, folder, true).editor_folder;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool is_backup_folder_name(const std::wstring& name)
{
    if (name.size() != stamp_length + 1 + 38 || name[8] != L'-' || name[stamp_length] != L'-') return false;
    for (std::size_t i = 0; i < stamp_length; ++i)
        if (i != 8 && (name[i] < L'0' || name[i] > L'9')) return false;
    return is_guid_text(name.substr(stamp_length + 1));
}

bool is_installed_backup(Folders& folders, const std::wstring& backup_folder)
{
    const std::wstring status = BackupLayout{backup_folder, {}}.status();
    return entry_kind(folders, status) == EntryKind::regular_file &&
           as_text(read_file_bytes(folders, status)) == std::string(status_installed) + "\n";
}

std::wstring newest_installed_backup(Folders& folders, const std::wstring& root)
{
    std::vector<std::wstring> names = backup_folder_names(folders, root);
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) { return a > b; });
    for (const std::wstring& name : names) {
        const std::wstring folder = append_path(root, name);
        if (is_installed_backup(folders, folder)) return folder;
    }
    throw_operation_error(messages::no_installed_backup + root);
}

std::wstring backup_folder_to_restore(const std::wstring& path)
{
    const std::wstring folder = canonical_absolute_path(path);
    Folders folders;
    if (holds_manifest(folders, folder)) return folder;
    if (_wcsicmp(last_component(folder).c_str(), backup_root_name) == 0) return newest_installed_backup(folders, folder);
    if (const std::optional<std::wstring> editor_folder = editor_folder_of(folders, folder))
        return newest_installed_backup(folders, backup_root(*editor_folder));
    return folder;
}

}  // namespace kelvane
