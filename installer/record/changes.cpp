#include "record/changes.h"

#include <filesystem>

#include "foundation/messages.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "foundation/reading.h"
#include "foundation/replace.h"
#include "foundation/retry.h"
#include "foundation/text.h"
#include "foundation/trees.h"

namespace kelvane {

namespace {

// The target must still be exactly as it was saved: same bytes, or still absent.
void require_saved_state(const BackupEntry& entry)
{
    if (entry.existed) {
        if (sha256_hex(read_single_link_file(entry.target_path)) != entry.saved_digest)
            throw_operation_error(messages::file_changed_during_install);
    } else if (path_exists(entry.target_path)) {
        throw_operation_error(messages::file_appeared_during_install);
    }
}

void move_package(Change& change)
{
    move_package_folder(change.from, change.to);
    change.made = true;
    if (tree_digest(change.to) != change.expected_digest)
        throw_operation_error(change.changed_message + change.package_name);
}

// What a file holds now: the SHA-256 of its bytes, "-" when it is missing, "" when it is no file.
std::string state_of(const std::wstring& path)
{
    switch (entry_kind(path)) {
    case EntryKind::missing: return "-";
    case EntryKind::regular_file: return sha256_hex(read_file_bytes(path));
    default: return "";
    }
}

// The state an entry puts back: its saved content, or the absence of a file it added.
std::string saved_state(const BackupEntry& entry) { return entry.existed ? entry.saved_digest : "-"; }

// Puts `state` back on its file when the file still holds `written`, what this run put there; a
// file that holds something else has been changed by another program since, and is left alone.
void put_back(const BackupEntry& state, const std::string& written)
{
    const std::string current = state_of(state.target_path);
    if (current == saved_state(state)) return;
    if (current != written) throw_operation_error(messages::changed_by_other_program + state.target_path);
    restore_entry(state);
}

void undo_change(const Change& change)
{
    switch (change.kind) {
    case ChangeKind::install_file: put_back(*change.entry, change.entry->installed_digest); return;
    case ChangeKind::restore_file: put_back(*change.undo_state, saved_state(*change.entry)); return;
    case ChangeKind::move_package: move_package_folder(change.to, change.undo_to); return;
    }
}

}  // namespace

Change install_file_change(const BackupEntry& entry)
{
    Change change;
    change.kind = ChangeKind::install_file;
    change.entry = &entry;
    return change;
}

Change restore_file_change(const BackupEntry& entry, const BackupEntry& undo_state)
{
    Change change;
    change.kind = ChangeKind::restore_file;
    change.entry = &entry;
    change.undo_state = &undo_state;
    return change;
}

namespace {

Change package_move(const std::wstring& package_name, const std::wstring& from, const std::wstring& to,
                    const std::wstring& undo_to, const std::string& expected_digest, const wchar_t* changed_message)
{
    Change change;
    change.kind = ChangeKind::move_package;
    change.from = from;
    change.to = to;
    change.undo_to = undo_to;
    change.expected_digest = expected_digest;
    change.changed_message = changed_message;
    change.package_name = package_name;
    return change;
}

}  // namespace

Change package_move_in(const std::wstring& package_name, const std::wstring& prepared, const std::wstring& installed,
                       const std::wstring& parked, const std::string& expected_digest)
{
    return package_move(package_name, prepared, installed, parked, expected_digest, messages::installed_package_changed);
}

Change package_move_out(const std::wstring& package_name, const std::wstring& installed, const std::wstring& parked,
                        const std::string& expected_digest)
{
    return package_move(package_name, installed, parked, installed, expected_digest,
                        messages::package_changed_during_restore);
}

void make_change(Change& change)
{
    switch (change.kind) {
    case ChangeKind::install_file:
        require_saved_state(*change.entry);
        change.made = true;
        replace_file_verified(change.entry->target_path, change.entry->new_content);
        return;
    case ChangeKind::restore_file:
        // the file must still hold what the installation wrote, as its snapshot shows
        if (state_of(change.entry->target_path) != change.undo_state->saved_digest)
            throw_operation_error(messages::changed_since_install + change.entry->target_path);
        change.made = true;
        restore_entry(*change.entry);
        return;
    case ChangeKind::move_package: move_package(change); return;
    }
}

std::wstring undo_changes(const std::vector<Change>& changes)
{
    std::wstring failures;
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        if (!change->made) continue;
        try {
            undo_change(*change);
        } catch (const std::exception& failure) {
            failures += error_text(failure) + L"\n";
        }
    }
    return failures;
}

void restore_entry(const BackupEntry& entry)
{
    if (entry.existed) {
        if (state_of(entry.target_path) == entry.saved_digest) return;
        replace_file_verified(entry.target_path, entry.saved_content);
        if (state_of(entry.target_path) != entry.saved_digest) throw_operation_error(messages::restored_file_check_failed);
        return;
    }
    if (!path_exists(entry.target_path)) return;
    HeldFileWait wait;
    try {
        delete_file(entry.target_path, wait);
    } catch (const std::filesystem::filesystem_error& failure) {
        throw_operation_error(messages::added_file_delete_failed + entry.target_path +
                              held_file_advice(wait, static_cast<unsigned long>(failure.code().value())));
    }
    if (path_exists(entry.target_path)) throw_operation_error(messages::added_file_not_deleted);
}

}  // namespace kelvane
