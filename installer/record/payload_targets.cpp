#include "record/payload_targets.h"

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

bool is_written(PayloadBase base, const BackupManifest& manifest)
{
    return base != PayloadBase::project_folder || !manifest.project_folder.empty();
}

std::wstring target_in(PayloadBase base, const std::wstring& relative_target, const BackupManifest& manifest)
{
    switch (base) {
    case PayloadBase::editor_folder: return append_path(manifest.editor_folder, relative_target);
    case PayloadBase::unity_folder: return append_path(parent_path(manifest.editor_folder), relative_target);
    case PayloadBase::project_folder: return append_path(manifest.project_folder, relative_target);
    }
    throw_operation_error(messages::invalid_backup_entry);
}

}  // namespace

std::wstring payload_target(const PayloadFile& file, const BackupManifest& manifest)
{
    return target_in(file.base, file.relative_target, manifest);
}

std::vector<PayloadFile> payload_files_to_write(const BackupManifest& manifest)
{
    std::vector<PayloadFile> files = read_payload_files();
    std::erase_if(files, [&](const PayloadFile& file) { return !is_written(file.base, manifest); });
    return files;
}

std::size_t payload_files_written(const BackupManifest& manifest)
{
    std::size_t count = 0;
    while (count < payload_file_count && is_written(payload_files[count].base, manifest)) ++count;
    return count;
}

std::wstring payload_target_path(const BackupManifest& manifest, std::size_t index)
{
    if (index >= payload_files_written(manifest)) throw_operation_error(messages::invalid_backup_entry);
    const StoredPayloadFile& file = payload_files[index];
    return target_in(file.base, file.relative_target, manifest);
}

}  // namespace kelvane
