#include "backup/backup_folder.h"

#include <windows.h>

#include <cwchar>
#include <optional>

#include "files/entries.h"
#include "files/replace.h"
#include "foundation/guid.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint8_t file[16] = {};
    bool operator==(const FolderIdentity& other) const
    {
        return volume == other.volume && std::equal(std::begin(file), std::end(file), std::begin(other.file));
    }
};

// The volume and file identity of an existing folder; nothing when it cannot be opened.
std::optional<FolderIdentity> folder_identity(Folders& folders, const std::wstring& folder)
{
    OpenFolder opened;
    try {
        opened = open_folder(folders, folder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    FILE_ID_INFO information{};
    if (!opened || !file_system_calls().get_file_information(opened->handle.get(), FileIdInfo, &information,
                                                             sizeof(information)))
        return std::nullopt;
    FolderIdentity identity;
    identity.volume = information.VolumeSerialNumber;
    std::copy(std::begin(information.FileId.Identifier), std::end(information.FileId.Identifier), std::begin(identity.file));
    return identity;
}

}  // namespace

void require_backup_folder_in_place(Folders& folders, const std::wstring& backup_folder,
                                    const std::wstring& editor_folder)
{
    const std::wstring expected = backup_root(editor_folder);
    require_plain_path(folders, expected);
    require_plain_path(folders, backup_folder);
    const std::optional<FolderIdentity> place = folder_identity(folders, parent_path(backup_folder));
    if (!place || place != folder_identity(folders, expected))
        throw_operation_error(messages::backup_out_of_place + expected);
}

std::wstring make_backup_folder(Folders& folders, const std::wstring& editor_folder)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32] = {};
    std::swprintf(stamp, 32, L"%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    const std::wstring name = std::wstring(stamp) + L"-" + new_guid_text(messages::backup_name_failed);
    const std::wstring folder = append_path(backup_root(editor_folder), name);
    require_plain_path(folders, folder);
    create_folders(folders, folder);
    return folder;
}

void write_status(Folders& folders, const BackupLayout& layout, const char* value)
{
    replace_file_verified(folders, layout.status(), std::string(value) + "\n");
}

void create_project_backup_root(Folders& folders, const std::wstring& project_folder)
{
    const std::wstring root = project_backup_root(project_folder);
    require_plain_path(folders, root);
    if (entry_kind(folders, root) != EntryKind::missing) return;
    create_folders(folders, root);
    replace_file_verified(folders, append_path(root, project_backups_ignore_name), std::string_view("*\n"));
}

}  // namespace kelvane
