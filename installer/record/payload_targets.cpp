#include "record/payload_targets.h"

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

bool is_written(const PayloadFile& file, const BackupManifest& manifest)
{
    return file.base != PayloadBase::project_folder || !manifest.project_folder.empty();
}

}  // namespace

std::size_t payload_files_written(const BackupManifest& manifest)
{
    std::size_t count = 0;
    while (count < payload_file_count && is_written(payload_files[count], manifest)) ++count;
    return count;
}

std::wstring payload_target_path(const BackupManifest& manifest, std::size_t index)
{
    if (index >= payload_files_written(manifest)) throw_operation_error(messages::invalid_backup_entry);
    const PayloadFile& file = payload_files[index];
    switch (file.base) {
    case PayloadBase::editor_folder: return append_path(manifest.editor_folder, file.relative_target);
    case PayloadBase::unity_folder: return append_path(parent_path(manifest.editor_folder), file.relative_target);
    case PayloadBase::project_folder: return append_path(manifest.project_folder, file.relative_target);
    }
    throw_operation_error(messages::invalid_backup_entry);
}

}  // namespace kelvane
