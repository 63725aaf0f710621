#include "backup/restore.h"

#include <optional>

#include "backup/backup_folder.h"
#include "foundation/paths.h"
#include "foundation/reading.h"
#include "foundation/replace.h"
#include "foundation/system_calls.h"
#include "foundation/text.h"
#include "packages/copies.h"
#include "packages/project_packages.h"

namespace kelvane {

namespace {

// A package copy the restore takes out of Packages and parks beside the backup.
struct PendingCopy {
    const PackageCopyRequest* copy;
    std::wstring installed;
    std::wstring parked;
};

BackupEntry snapshot_entry(const std::wstring& path, Bytes content)
{
    BackupEntry snapshot;
    snapshot.target_path = path;
    snapshot.existed = true;
    snapshot.saved_digest = sha256_hex(content);
    snapshot.saved_content = std::move(content);
    return snapshot;
}

[[noreturn]] void refuse_changed_file(const std::wstring& path)
{
    throw_operation_error(L"После установки файл был изменён или удалён. Автоматическое восстановление отменено, "
                          L"чтобы не потерять новые изменения: " +
                          path);
}

// The file of a manifest entry must still be what the installation wrote; the result is the
// snapshot of it. After an installation that never finished (no status file), a file that still
// has its saved state (or is still absent) was never touched: nothing to undo, no snapshot.
std::optional<BackupEntry> check_entry(const BackupEntry& entry, bool installation_finished)
{
    const EntryKind kind = entry_kind(entry.target_path);
    if (kind == EntryKind::regular_file) {
        Bytes content = read_file_bytes(entry.target_path);
        const std::string digest = sha256_hex(content);
        if (digest == entry.installed_digest) return snapshot_entry(entry.target_path, std::move(content));
        if (!installation_finished && entry.existed && digest == entry.saved_digest) return std::nullopt;
    } else if (!installation_finished && !entry.existed && kind == EntryKind::missing) {
        return std::nullopt;
    }
    refuse_changed_file(entry.target_path);
}

}  // namespace

void restore_entry(const BackupEntry& entry)
{
    if (entry.existed && entry_kind(entry.target_path) == EntryKind::regular_file &&
        sha256_hex(read_file_bytes(entry.target_path)) == entry.saved_digest)
        return;
    if (entry.existed) {
        replace_file_verified(entry.target_path, entry.saved_content);
        if (sha256_hex(read_file_bytes(entry.target_path)) != entry.saved_digest)
            throw_operation_error(L"Ошибка проверки восстановленного файла.");
        return;
    }
    if (!path_exists(entry.target_path)) return;
    require_plain_path(entry.target_path);
    if (!file_system_calls().delete_file(entry.target_path.c_str()))
        throw_operation_error(L"Не удалось удалить добавленный файл: " + entry.target_path);
    if (path_exists(entry.target_path)) throw_operation_error(L"Добавленный файл не удалён.");
}

std::wstring rollback_entries(const std::vector<BackupEntry>& entries, std::size_t count)
{
    std::wstring failures;
    for (std::size_t i = count; i-- > 0;) {
        try {
            restore_entry(entries[i]);
        } catch (const std::exception& failure) {
            failures += error_text(failure) + L"\n";
        }
    }
    return failures;
}

void run_restore(const std::wstring& backup_folder)
{
    const std::wstring folder = canonical_absolute_path(backup_folder);
    const BackupManifest manifest = read_manifest(folder);
    require_backup_folder_in_place(folder, manifest.editor_folder);

    // A backup folder without a status file belongs to an installation that was interrupted: some
    // of its changes may never have been made, and those have nothing to undo.
    const bool installation_finished = entry_kind(append_path(folder, status_file_name)) != EntryKind::missing;

    // The entries to restore and, in the same order, their snapshots for the rollback.
    std::vector<const BackupEntry*> pending;
    std::vector<BackupEntry> snapshots;
    for (const BackupEntry& entry : manifest.entries) {
        if (std::optional<BackupEntry> snapshot = check_entry(entry, installation_finished)) {
            pending.push_back(&entry);
            snapshots.push_back(std::move(*snapshot));
        }
    }

    std::vector<PendingCopy> copies;
    if (!manifest.package_copies.empty()) {
        const std::wstring package_backup = project_backup_folder(manifest.project_folder, folder);
        for (const PackageCopyRequest& copy : manifest.package_copies) {
            const std::wstring name = utf8_to_wide(copy.package_name);
            const std::wstring installed = embedded_package_folder(manifest.project_folder, copy.package_name);
            if (!installation_finished && entry_kind(installed) == EntryKind::missing &&
                entry_kind(append_path(append_path(package_backup, L"prepared"), name)) == EntryKind::directory)
                continue;
            if (make_embedded_copy(installed, L"") != copy.translated_tree_digest)
                throw_operation_error(L"Пакет изменён после установки: " + name);
            copies.push_back({&copy, installed, append_path(append_path(package_backup, L"restored"), name)});
        }
    }

    std::size_t restored_count = 0;
    std::size_t moved_count = 0;
    try {
        for (const PendingCopy& item : copies) {
            move_package_folder(item.installed, item.parked);
            ++moved_count;
            if (make_embedded_copy(item.parked, L"") != item.copy->translated_tree_digest)
                throw_operation_error(L"Пакет изменился во время восстановления: " +
                                      utf8_to_wide(item.copy->package_name));
        }
        for (const BackupEntry* entry : pending) {
            ++restored_count;
            restore_entry(*entry);
        }
        // An interrupted installation may have been ended in the middle of a verified write.
        if (!installation_finished)
            for (const BackupEntry& entry : manifest.entries) remove_interrupted_writes(entry.target_path);
        write_status(folder, status_restored);
    } catch (const std::exception& failure) {
        std::wstring failures = rollback_entries(snapshots, restored_count);
        for (std::size_t i = moved_count; i-- > 0;) {
            try {
                move_package_folder(copies[i].parked, copies[i].installed);
            } catch (const std::exception& move_failure) {
                failures += error_text(move_failure) + L"\n";
            }
        }
        if (failures.empty())
            throw_operation_error(error_text(failure) + L"\nВосстановление отменено; состояние до операции возвращено.");
        throw_operation_error(error_text(failure) + L"\nОшибка обратного отката:\n" + failures);
    }
}

}  // namespace kelvane
