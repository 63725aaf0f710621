#include "install/install.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <exception>
#include <optional>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "files/entries.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "files/operation_context.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "foundation/work_pool.h"
#include "install/interrupted.h"
#include "install/restore.h"
#include "install/transaction.h"
#include "install/unrecorded.h"
#include "packages/apply.h"
#include "packages/package_list.h"
#include "packages/plan.h"
#include "packages/project_packages.h"
#include "record/backup_layout.h"
#include "record/changes.h"
#include "record/payload_targets.h"
#include "unity/editor.h"
#include "unity/project.h"

namespace kelvane {

namespace {

// A listed payload file with the current content of its target.
BackupEntry payload_entry(Folders& folders, const BackupManifest& manifest, const PayloadFile& file)
{
    BackupEntry entry;
    entry.target = target_of(file);
    entry.target_path = target_path_in(manifest, entry.target);
    require_plain_path(folders, entry.target_path);
    entry.new_content = payload_view(file.resource);
    entry.installed_digest = sha256_hex(entry.new_content);
    entry.existed = path_exists(folders, entry.target_path);
    // the saved copy is written from the target later, and must then read as it does now
    if (entry.existed) entry.saved_digest = single_link_file_digest(folders, entry.target_path, &entry.saved_size);
    return entry;
}

// The validated editor and project of the installation. Changes nothing.
BackupManifest validated_folders(const InstallRequest& request, const OperationContext& context)
{
    Folders folders(context);
    BackupManifest manifest;
    manifest.allow_other_version = request.allow_other_version;
    // The validation has just read the version of Unity.exe; reading it again gives the same text.
    const EditorInstall editor = validate_editor_folder(folders, request.editor_path, manifest.allow_other_version);
    manifest.editor_folder = editor.editor_folder;
    manifest.editor_version = editor.editor_version;
    log_event(context, messages::log_checked_editor + manifest.editor_version + messages::log_in_folder + manifest.editor_folder);
    if (!request.project_path.empty()) {
        manifest.project_folder =
            validate_project_folder(folders, request.project_path, manifest.editor_version).project_folder;
        log_event(context, messages::log_checked_project + manifest.project_folder);
    }
    return manifest;
}

// The entries with their current contents and the package plan. Changes nothing. The package list
// is read (and its payload verified) once for the whole installation: the payload lies in the
// running image and cannot change while the program runs.
void plan_entries(Folders& folders, const InstallRequest& request, BackupManifest& manifest,
                  std::optional<PackageList>& list, std::wstring& notes)
{
    for (const PayloadFile& file : payload_files_to_write(manifest))
        manifest.entries.push_back(payload_entry(folders, manifest, file));
    if (!request.install_packages) return;
    list.emplace(read_package_list());
    plan_package_translations(folders, manifest, *list, notes);
}

// Whether every file of the installation already holds exactly what it would write, with no package
// copy left to move in: this build's translation is in place.
bool holds_this_translation(const BackupManifest& manifest)
{
    return manifest.package_copies.empty() &&
           std::all_of(manifest.entries.begin(), manifest.entries.end(), [](const BackupEntry& entry) {
               return entry.existed && entry.saved_digest == entry.installed_digest;
           });
}

// The payload files that already hold exactly what this build writes while no record of a finished
// installation says it left them there (the backups were deleted, or the status of the one that
// wrote them is damaged): each is recorded as a file this installation added, and is not written
// again. Recorded as found (its content saved), its undo would write the same bytes back and leave
// the translation in place after every restore and uninstall; recorded as added, the undo removes
// it, which loses nothing of the user's, since the file holds the build's own bytes and nothing
// else. What it replaced before the lost record cannot be known: that stays lost either way.
// Returns the indices of those entries.
std::vector<std::size_t> record_files_found_in_place(Folders& folders, BackupManifest& manifest)
{
    std::vector<std::size_t> found;
    std::optional<std::vector<RecordedState>> recorded;
    for (std::size_t index = 0; index < manifest.entries.size(); ++index) {
        BackupEntry& entry = manifest.entries[index];
        if (!entry.package_path.empty() || !entry.existed || entry.saved_digest != entry.installed_digest) continue;
        if (!recorded) recorded = recorded_states(folders, manifest.editor_folder, manifest.project_folder);
        if (is_recorded(*recorded, entry.target, manifest.project_folder, entry.installed_digest)) continue;
        entry.existed = false;
        entry.saved_size = 0;
        entry.saved_digest.clear();
        found.push_back(index);
    }
    return found;
}

// What the backup says of itself: the build that made it, its place among the backups beside it,
// and the version of every package its entries and copies name, from this build's package list.
void describe_backup(Folders& folders, BackupManifest& manifest)
{
    manifest.made_by = program_version;
    manifest.sequence = next_backup_sequence(folders, backup_root(manifest.editor_folder));
    record_package_versions(manifest);
}

// What the file system needs beyond the bytes an installation counts (the manifest, the log, the
// folders, the clusters each file rounds up to).
constexpr std::uint64_t free_space_margin = std::uint64_t{64} << 20;

// Whole mebibytes, rounded up.
std::wstring mebibytes(std::uint64_t bytes) { return std::to_wstring((bytes + (std::uint64_t{1} << 20) - 1) >> 20); }

void require_room(const Folder& folder, std::uint64_t bytes)
{
    const std::uint64_t free = free_bytes_of(folder);
    if (free < bytes + free_space_margin)
        throw_operation_error(messages::not_enough_space + mebibytes(bytes + free_space_margin) +
                              messages::not_enough_space_free + std::to_wstring(free >> 20) +
                              messages::not_enough_space_folder + folder.display());
}

bool lies_in(const std::wstring& path, const std::wstring& folder)
{
    return !folder.empty() && path.size() > folder.size() && path[folder.size()] == L'\\' &&
           _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0;
}

// Refuses, before the backup folder exists, an installation whose writes before the commit need
// more room than its volumes have: the saved copies in the backup folder, the prepared package
// copies in the project, and each new file beside its target until its rename (package trees by the
// logical sizes of their files, as the plan walked them: a copy writes every byte of a sparse file).
void require_free_space(Folders& folders, const BackupManifest& manifest, std::uint64_t source_bytes)
{
    std::uint64_t unity_bytes = 0;
    std::uint64_t project_bytes = source_bytes;
    for (const BackupEntry& entry : manifest.entries) {
        unity_bytes += saved_bytes(entry);
        (lies_in(entry.target_path, manifest.project_folder) ? project_bytes : unity_bytes) += entry.new_content.size();
    }
    const OpenFolder editor = open_folder(folders, long_path(manifest.editor_folder));
    const OpenFolder project = manifest.project_folder.empty() ? nullptr : open_folder(folders, long_path(manifest.project_folder));
    const bool one_volume = !project || identity_of(editor->handle, editor->path).volume ==
                                            identity_of(project->handle, project->path).volume;
    require_room(*editor, unity_bytes + (one_volume ? project_bytes : 0));
    if (!one_volume) require_room(*project, project_bytes);
}

// The bytes of the sources of the package copies (logical sizes, as a copy reads them), as the
// plan's walk of each source counted them.
std::uint64_t package_source_bytes(const BackupManifest& manifest)
{
    std::uint64_t bytes = 0;
    for (const PackageCopyRequest& copy : manifest.package_copies) bytes += copy.source_bytes;
    return bytes;
}

// The bytes of the installation's work, as its byte count goes: each package source read as its
// copy is made, the saved copies of the backup and of the project's record of its part, the new
// content of each file of the commit.
std::uint64_t install_bytes(const BackupManifest& manifest, std::uint64_t source_bytes)
{
    std::uint64_t bytes = source_bytes;
    for (const BackupEntry& entry : manifest.entries)
        bytes += saved_bytes(entry) * (lies_in_project(entry) ? 2 : 1) + entry.new_content.size();
    return bytes;
}

// Everything needed to undo the installation, written into the new backup folder.
void write_backup(Operation& operation, BackupManifest& manifest, const std::optional<PackageList>& list,
                  const BackupLayout& layout)
{
    Folders& folders = operation.folders();
    if (!manifest.project_folder.empty()) {
        // the backup names the project before anything is written into it: what a run ended before
        // its manifest left there is then known to be that run's, and the next run removes it
        ProjectNote note{manifest.project_folder, false, {}};
        note.new_project_root = entry_kind(folders, project_backup_root(manifest.project_folder)) == EntryKind::missing;
        for (const PackageCopyRequest& copy : manifest.package_copies) note.package_names.push_back(copy.package_name);
        write_project_note(folders, layout, note);
        make_project_record(folders, layout);
    }
    if (!manifest.package_copies.empty()) {
        require_plain_path(folders, layout.project_backups());
        apply_package_translations(folders, manifest, *list, layout, operation.progress());
    }
    operation.report(ProgressStep::backup);
    // The saved copies are written on the pool, each read from its target in runs and refused when
    // it no longer reads as the plan found it; the manifest, which makes the backup count, only
    // once every one of them is on disk and verified (the first failure in entry order is raised).
    // From then on a rollback takes each saved state from its saved copy.
    for (std::size_t index = 0; index < manifest.entries.size(); ++index)
        if (manifest.entries[index].existed) manifest.entries[index].saved_copy = layout.saved_copy(index);
    const std::vector<Outcome<void>> saved = outcomes_of<void>(manifest.entries.size(), [&](std::size_t index) {
        const BackupEntry& entry = manifest.entries[index];
        if (!entry.existed) return;
        replace_file_verified(folders, entry.saved_copy,
                              FileSource{entry.target_path, true, entry.saved_digest, messages::file_changed_while_saving});
        count_bytes(folders.context(), saved_bytes(entry));
    });
    for (const Outcome<void>& copy : saved) copy.raise();
    replace_file_verified(folders, layout.manifest(), write_manifest(manifest));
    read_manifest(folders, layout.folder);
    // The project keeps its own part of the record, so that it can be undone without the Unity
    // installation (moved or removed by then): the saved copies of its files and its manifest.
    if (!manifest.project_folder.empty()) {
        const BackupManifest part = project_part(manifest);
        const BackupLayout record = project_record_layout(layout);
        for (std::size_t index = 0; index < part.entries.size(); ++index) {
            if (!part.entries[index].existed) continue;
            replace_file_verified(folders, record.saved_copy(index),
                                  FileSource{part.entries[index].saved_copy, false, part.entries[index].saved_digest,
                                             messages::file_changed_while_saving});
            count_bytes(folders.context(), saved_bytes(part.entries[index]));
        }
        replace_file_verified(folders, record.manifest(), write_manifest(part));
        read_manifest(folders, record.folder, ManifestReading::project_part);
    }
}

// The status of the installation in its backup and in the project's record of its part; the
// backup's first when `backup_first`, else last.
void write_statuses(Folders& folders, const BackupManifest& manifest, const BackupLayout& layout, const char* value,
                    bool backup_first)
{
    if (backup_first) write_status(folders, layout, value);
    if (!manifest.project_folder.empty()) write_status(folders, project_record_layout(layout), value);
    if (!backup_first) write_status(folders, layout, value);
}

// The preparation folder, emptied by the moves of the copies into Packages, and the project's
// package folder of this backup when nothing else is in it.
void remove_empty_preparation(Folders& folders, const BackupManifest& manifest, const BackupLayout& layout)
{
    if (manifest.package_copies.empty()) return;
    if (delete_folder_if_empty(folders, parent_path(layout.prepared_package(L"-"))))
        delete_folder_if_empty(folders, layout.project_backups());
}

// A copy moves in only while the lock file still names the package as planned; the lock file is
// read when the first package copy is about to move in.
void require_planned_source(Folders& folders, const BackupManifest& manifest, const PackageList& list,
                            std::optional<nlohmann::json>& dependencies, const std::string& package_name)
{
    if (!dependencies) dependencies = read_lock_dependencies(folders, manifest.project_folder);
    const PackageRecord* record = find_package_record(list, package_name);
    if (record == nullptr || !lock_entry_matches(*dependencies, *record))
        throw_operation_error(messages::package_composition_changed + utf8_to_wide(package_name));
}

// A file found in place as this build writes it, recorded as added: the commit only confirms that it
// still holds those bytes, and its undo has nothing to do (it was there before this run).
Change found_file_check(Folders& folders, const BackupEntry& entry)
{
    return Change{KeptStep{[&folders, &entry] {
        if (single_link_file_digest(folders, entry.target_path) != entry.installed_digest)
            throw_operation_error(messages::file_changed_during_install);
        // the byte count goes as if it had been written: the installation's total counts it so
        count_bytes(folders.context(), entry.new_content.size());
    }}};
}

// The changes of the commit in order: every entry written (or, found in place, checked), then the
// prepared copies moved into Packages, each after its source is confirmed (a rollback parks them in
// rolled-back), then the copies checked where they lie.
std::vector<Change> commit_changes(Folders& folders, const BackupManifest& manifest, const std::vector<std::size_t>& found,
                                   const std::optional<PackageList>& list, const BackupLayout& layout,
                                   std::optional<nlohmann::json>& dependencies)
{
    std::vector<Change> changes;
    if (!manifest.package_copies.empty())
        changes.push_back(Change{KeptStep{[&folders, &layout] { require_plain_path(folders, layout.project_backups()); }}});
    for (std::size_t index = 0; index < manifest.entries.size(); ++index) {
        const BackupEntry& entry = manifest.entries[index];
        changes.push_back(std::find(found.begin(), found.end(), index) != found.end() ? found_file_check(folders, entry)
                                                                                      : install_file_change(entry));
    }
    std::vector<MovedPackage> moved;
    for (const PackageCopyRequest& request : manifest.package_copies) {
        const std::wstring name = utf8_to_wide(request.package_name);
        const std::wstring installed = embedded_package_folder(manifest.project_folder, request.package_name);
        changes.push_back(Change{KeptStep{[&folders, &manifest, &list, &dependencies, package = request.package_name] {
            require_planned_source(folders, manifest, *list, dependencies, package);
        }}});
        changes.push_back(package_move_in(name, layout.prepared_package(name), installed, layout.rolled_back_package(name)));
        moved.push_back({name, installed, request.translated_identity});
    }
    if (!moved.empty())
        changes.push_back(moved_packages_check(folders, std::move(moved), messages::installed_package_changed));
    return changes;
}

// The installation; `backup_folder` is set once its backup folder is made.
InstallResult install_with_backup(const InstallRequest& request, const OperationContext& context,
                                  std::wstring& backup_folder)
{
    report_progress(context.progress, ProgressStep::checking);
    const std::vector<FinishedInterruption> finished = finish_interrupted_installations(request.editor_path, context);
    BackupManifest manifest = validated_folders(request, context);
    // From here on the Unity installation and the project are reached through held folders only.
    Operation operation(manifest.editor_folder, manifest.project_folder, context);
    Folders& folders = operation.folders();
    InstallResult result;
    result.notes = finished_interruption_lines(finished);
    result.editor_folder = manifest.editor_folder;
    std::optional<PackageList> list;
    plan_entries(folders, request, manifest, list, result.notes);
    const std::vector<std::size_t> found = record_files_found_in_place(folders, manifest);
    if (found.empty() && holds_this_translation(manifest)) {
        result.already_installed = true;
        // the run goes into the log of the installation that made it so
        const std::vector<std::wstring> installed = installed_backups_newest_first(folders, backup_root(manifest.editor_folder));
        if (!installed.empty()) log_backup_folder(context, installed.front());
        return result;
    }
    describe_backup(folders, manifest);
    const std::uint64_t source_bytes = package_source_bytes(manifest);
    require_free_space(folders, manifest, source_bytes);
    expect_bytes(context, install_bytes(manifest, source_bytes));
    const BackupLayout layout{make_backup_folder(folders, manifest.editor_folder), manifest.project_folder};
    backup_folder = layout.folder;
    log_backup_folder(context, layout.folder);
    log_event(context, messages::log_backup_folder + layout.folder);
    write_backup(operation, manifest, list, layout);

    std::optional<nlohmann::json> dependencies;
    std::vector<Change> changes = commit_changes(folders, manifest, found, list, layout, dependencies);
    commit_or_roll_back(
        operation, changes,
        [&] {
            write_statuses(folders, manifest, layout, status_installed, true);
            remove_empty_preparation(folders, manifest, layout);
        },
        [&](const std::wstring& cause, const std::wstring& failures) {
            // the copies never moved in are no part of what the rollback leaves, nor is the preparation
            // folder that the moves emptied
            std::wstring undo_failures = failures;
            const PreparedCopies prepared = remove_prepared_copies(folders, manifest, layout);
            for (const std::wstring& line : project_part_lines(prepared.removed, prepared.left)) log_event(context, line);
            try {
                remove_empty_preparation(folders, manifest, layout);
            } catch (const std::exception& failure) {
                undo_failures += error_text(failure) + L"\n";
            }
            try {
                // the backup's status last: a rollback whose status cannot be written leaves it without one
                write_statuses(folders, manifest, layout,
                               undo_failures.empty() ? status_rolled_back : status_rollback_incomplete, false);
            } catch (const std::exception&) {
                // the outcome is reported in the message all the same
            }
            return cause + messages::backup_folder_line + layout.folder +
                   (undo_failures.empty() ? messages::rollback_complete : messages::rollback_incomplete + undo_failures);
        });
    result.backup_folder = layout.folder;
    for (const std::size_t index : found)
        result.notes += messages::install_recorded_found_file + manifest.entries[index].target_path;
    return result;
}

}  // namespace

InstallResult run_install(const InstallRequest& request, const OperationContext& context)
{
    std::wstring backup_folder;
    try {
        return install_with_backup(request, context, backup_folder);
    } catch (...) {
        // once its folders are no longer held: what a run that failed before its manifest began in
        // the project goes at once
        if (!backup_folder.empty()) remove_project_part_of_failed_installation(backup_folder, context);
        throw;
    }
}

}  // namespace kelvane
