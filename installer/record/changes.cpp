#include "record/changes.h"

#include "files/entries.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/run_log.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// What a file holds now: the SHA-256 of its bytes, "-" when it is missing, "" when it is no file.
std::string state_of(Folders& folders, const std::wstring& path)
{
    switch (entry_kind(folders, path)) {
    case EntryKind::missing: return "-";
    case EntryKind::regular_file: return file_digest(folders, path);
    default: return "";
    }
}

// The state an entry puts back: its saved content, or the absence of a file it added.
std::string saved_state(const BackupEntry& entry) { return entry.existed ? entry.saved_digest : "-"; }

// Puts `state` back on its file when the file still holds `written`, what this run put there; a
// file that holds something else has been changed by another program since, and is left alone.
void put_back(Folders& folders, const BackupEntry& state, const std::string& written)
{
    const std::string current = state_of(folders, state.target_path);
    if (current == saved_state(state)) return;
    if (current != written) throw_operation_error(messages::changed_by_other_program + state.target_path);
    restore_entry(folders, state);
}

struct Maker {
    Folders& folders;
    bool& made;
    std::vector<std::wstring>& made_folders;

    void operator()(const InstallFile& step) const
    {
        const BackupEntry& entry = *step.entry;
        // the target must still be exactly as it was saved: same bytes, or still absent
        if (entry.existed) {
            if (single_link_file_digest(folders, entry.target_path) != entry.saved_digest)
                throw_operation_error(messages::file_changed_during_install);
        } else if (path_exists(folders, entry.target_path)) {
            throw_operation_error(messages::file_appeared_during_install);
        }
        made = true;
        replace_file_verified(folders, entry.target_path, entry.new_content);
    }

    void operator()(const RestoreFile& step) const
    {
        // the file must still hold what the installation wrote, as its snapshot shows
        if (state_of(folders, step.entry->target_path) != step.undo_state->saved_digest)
            throw_operation_error(messages::changed_since_install + step.entry->target_path);
        made = true;
        restore_entry(folders, *step.entry);
    }

    void operator()(const MovePackage& step) const
    {
        made_folders = missing_folders(folders, parent_path(long_path(step.to)));
        move_folder(folders, step.from, step.to, messages::package_move_failed);
        made = true;
    }

    void operator()(const KeptStep& step) const { step.run(); }
};

struct Undoer {
    Folders& folders;

    void operator()(const InstallFile& step) const { put_back(folders, *step.entry, step.entry->installed_digest); }
    void operator()(const RestoreFile& step) const { put_back(folders, *step.undo_state, saved_state(*step.entry)); }
    void operator()(const MovePackage& step) const
    {
        move_folder(folders, step.to, step.undo_to, messages::package_move_failed);
    }
    void operator()(const KeptStep&) const {}
};

}  // namespace

Change install_file_change(const BackupEntry& entry) { return Change{InstallFile{&entry}}; }

Change restore_file_change(const BackupEntry& entry, const BackupEntry& undo_state)
{
    return Change{RestoreFile{&entry, &undo_state}};
}

Change package_move_in(const std::wstring& package_name, const std::wstring& prepared, const std::wstring& installed,
                       const std::wstring& parked)
{
    return Change{MovePackage{package_name, prepared, installed, parked}};
}

Change package_move_out(const std::wstring& package_name, const std::wstring& installed, const std::wstring& parked)
{
    return Change{MovePackage{package_name, installed, parked, installed}};
}

Change moved_packages_check(Folders& folders, std::vector<MovedPackage> moved, const wchar_t* changed_message)
{
    return Change{KeptStep{[&folders, moved = std::move(moved), changed_message] {
        std::vector<std::wstring> places;
        for (const MovedPackage& package : moved) places.push_back(package.folder);
        std::vector<Outcome<std::string>> digests = tree_digests(folders, places);
        for (std::size_t p = 0; p < moved.size(); ++p)
            if (digests[p].get() != moved[p].expected_digest)
                throw_operation_error(changed_message + moved[p].package_name);
    }}};
}

namespace {

// What the log says of a change: the file it writes or puts back, the package folder it moves;
// nothing for a kept step.
struct Description {
    std::wstring operator()(const InstallFile& step) const { return messages::log_writing_file + step.entry->target_path; }
    std::wstring operator()(const RestoreFile& step) const
    {
        return messages::log_restoring_file + step.entry->target_path;
    }
    std::wstring operator()(const MovePackage& step) const
    {
        return messages::log_moving_package + step.from + messages::log_moving_to + step.to;
    }
    std::wstring operator()(const KeptStep&) const { return {}; }
};

}  // namespace

void make_changes(Folders& folders, std::vector<Change>& changes)
{
    for (Change& change : changes) {
        const std::wstring description = std::visit(Description{}, change.step);
        if (!description.empty()) log_event(description);
        std::visit(Maker{folders, change.made, change.made_folders}, change.step);
    }
}

std::wstring undo_changes(Folders& folders, const std::vector<Change>& changes)
{
    std::wstring failures;
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        if (change->made) log_event(messages::log_undoing + std::visit(Description{}, change->step));
        try {
            if (change->made) std::visit(Undoer{folders}, change->step);
            for (auto folder = change->made_folders.rbegin(); folder != change->made_folders.rend(); ++folder)
                delete_folder_if_empty(folders, *folder);
        } catch (const std::exception& failure) {
            failures += error_text(failure) + L"\n";
        }
    }
    return failures;
}

void restore_entry(Folders& folders, const BackupEntry& entry)
{
    if (entry.existed) {
        if (state_of(folders, entry.target_path) == entry.saved_digest) return;
        replace_file_verified(folders, entry.target_path, entry.saved_content);
        if (state_of(folders, entry.target_path) != entry.saved_digest)
            throw_operation_error(messages::restored_file_check_failed);
        return;
    }
    if (!path_exists(folders, entry.target_path)) return;
    HeldFileWait wait;
    try {
        delete_file(folders, entry.target_path, wait);
    } catch (const OperationError& failure) {
        // a refusal (a link) stands as it is; a failed Windows call is the deletion's failure
        if (!is_filesystem_error(failure)) throw;
        throw_operation_error(messages::added_file_delete_failed + entry.target_path +
                                  held_file_advice(wait, failure.windows_error),
                              failure.windows_error);
    }
    if (path_exists(folders, entry.target_path)) throw_operation_error(messages::added_file_not_deleted);
}

}  // namespace kelvane
