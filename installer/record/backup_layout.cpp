#include "record/backup_layout.h"

#include "foundation/digest.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

std::wstring below(const std::wstring& folder, const wchar_t* part, const std::wstring& name)
{
    return append_path(append_path(folder, part), name);
}

}  // namespace

std::wstring backup_root(const std::wstring& editor_folder) { return append_path(parent_path(editor_folder), backup_root_name); }

std::wstring project_backup_root(const std::wstring& project_folder) { return append_path(project_folder, backup_root_name); }

std::wstring BackupLayout::manifest() const { return append_path(folder, manifest_file_name); }

std::wstring BackupLayout::status() const { return append_path(folder, status_file_name); }

std::wstring BackupLayout::log() const { return append_path(folder, log_file_name); }

std::wstring BackupLayout::project_note() const { return append_path(folder, project_note_name); }

std::wstring BackupLayout::saved_copy(std::size_t entry) const
{
    return append_path(folder, std::to_wstring(entry) + L".original");
}

std::wstring BackupLayout::saved_package(const std::wstring& name) const { return below(folder, saved_packages_name, name); }

std::wstring BackupLayout::project_record() const
{
    return append_path(project_backup_root(project_folder), last_component(folder));
}

BackupLayout project_record_layout(const BackupLayout& layout)
{
    return BackupLayout{layout.project_record(), layout.project_folder};
}

std::wstring BackupLayout::project_backups() const
{
    return append_path(project_backup_root(project_folder),
                       L"Packages-" + utf8_to_wide(sha256_hex(wide_to_utf8(last_component(folder)))));
}

std::wstring BackupLayout::prepared_package(const std::wstring& name) const
{
    return below(project_backups(), L"prepared", name);
}

std::wstring BackupLayout::restored_package(const std::wstring& name) const
{
    return below(project_backups(), L"restored", name);
}

std::wstring BackupLayout::rolled_back_package(const std::wstring& name) const
{
    return below(project_backups(), L"rolled-back", name);
}

}  // namespace kelvane
