#include "backup/backup_folder.h"

#include <windows.h>

#include <cwchar>
#include <optional>

#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/reading.h"
#include "foundation/replace.h"
#include "foundation/text.h"

namespace kelvane {

std::wstring backup_root(const std::wstring& editor_folder)
{
    return append_path(parent_path(editor_folder), backup_root_name);
}

namespace {

struct FolderIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// The volume and file index of an existing folder; nothing when it cannot be opened.
std::optional<FolderIdentity> folder_identity(const std::wstring& folder)
{
    const FileHandle handle(CreateFileW(long_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;
    return FolderIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

}  // namespace

void require_backup_folder_in_place(const std::wstring& backup_folder, const std::wstring& editor_folder)
{
    const std::wstring expected = backup_root(editor_folder);
    require_plain_path(expected);
    require_plain_path(backup_folder);
    const std::optional<FolderIdentity> place = folder_identity(parent_path(backup_folder));
    if (!place || place != folder_identity(expected))
        throw_operation_error(messages::backup_out_of_place + expected);
}

std::wstring make_backup_folder(const std::wstring& editor_folder)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32] = {};
    std::swprintf(stamp, 32, L"%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    const std::wstring name =
        std::wstring(stamp) + L"-" + new_guid_text(messages::backup_name_failed);
    const std::wstring folder = append_path(backup_root(editor_folder), name);
    require_plain_path(folder);
    create_directories(folder);
    return folder;
}

void write_status(const std::wstring& backup_folder, const char* value)
{
    replace_file_verified(append_path(backup_folder, status_file_name), std::string(value) + "\n");
}

std::wstring project_backup_folder(const std::wstring& project_folder, const std::wstring& backup_folder)
{
    const std::wstring name = L"Packages-" + utf8_to_wide(sha256_hex(wide_to_utf8(last_component(backup_folder))));
    const std::wstring folder = append_path(append_path(project_folder, backup_root_name), name);
    require_plain_path(folder);
    return folder;
}

void create_project_backup_root(const std::wstring& project_folder)
{
    const std::wstring root = append_path(project_folder, backup_root_name);
    require_plain_path(root);
    if (entry_kind(root) != EntryKind::missing) return;
    create_directories(root);
    replace_file_verified(append_path(root, L".gitignore"), std::string_view("*\n"));
}

}  // namespace kelvane
