#include "record/payload_targets.h"

#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

bool is_written(PayloadBase base, const BackupManifest& manifest)
{
    return base != PayloadBase::project_folder || !manifest.project_folder.empty();
}

}  // namespace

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
    return target_path_in(manifest, target_of(payload_files[index]));
}

}  // namespace kelvane
