#include "packages/apply.h"

#include "files/replace.h"
#include "files/trees.h"
#include "foundation/messages.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "packages/package_list.h"
#include "packages/project_packages.h"

namespace kelvane {

namespace {

const PackageRecord& listed_package(const PackageList& list, const std::string& name)
{
    if (const PackageRecord* record = find_package_record(list, name)) return *record;
    throw_operation_error(messages::package_sources_changed + utf8_to_wide(name));
}

// Saves the untranslated package in the backup folder, copies that backup into the preparation
// folder, checks the copy is the build the translation was made for and translates it.
void prepare_package_copy(Folders& folders, PackageCopyRequest& request, const PackageRecord& record,
                          const BackupLayout& layout)
{
    const std::wstring name = utf8_to_wide(request.package_name);
    const std::wstring saved = layout.saved_package(name);
    request.source_tree_digest = copy_tree_verified(folders, request.source_folder, saved);

    const std::wstring prepared = layout.prepared_package(name);
    if (copy_tree_verified(folders, saved, prepared) != request.source_tree_digest)
        throw_operation_error(messages::saved_package_changed_while_preparing + name);

    const PackageFolderState before = compare_package_folder(folders, record, prepared);
    if (!before.package_json_matches || !before.changed_files.empty())
        throw_operation_error(messages::package_sources_changed + name);
    std::vector<Outcome<std::string>> digests = file_state_digests(folders, record, prepared);
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const PackageFileRecord& file = record.files[i];
        if (digests[i].get() == file.translated_sha256) continue;
        replace_file_verified(folders, package_file_path(prepared, file.relative_path),
                              load_payload(static_cast<std::uint16_t>(file.resource_id)));
    }
    if (compare_package_folder(folders, record, prepared).translated_count != record.files.size())
        throw_operation_error(messages::package_translation_check_failed + name);
    request.translated_tree_digest = tree_digest(folders, prepared);
}

}  // namespace

void apply_package_translations(Folders& folders, BackupManifest& manifest, const BackupLayout& layout,
                                const ProgressSink& progress)
{
    const PackageList list = read_package_list();
    std::size_t prepared = 0;
    for (PackageCopyRequest& request : manifest.package_copies) {
        report_progress(progress, ProgressStep::preparing_packages, prepared++, manifest.package_copies.size(),
                        utf8_to_wide(request.package_name));
        prepare_package_copy(folders, request, listed_package(list, request.package_name), layout);
    }
}

}  // namespace kelvane
