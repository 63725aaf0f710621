#include "record/changes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "files/entries.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/payload.h"
#include "files/operation_context.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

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

// restore_entry of a file whose state (state_of) was read a moment ago: `current`.
void put_saved_state(Folders& folders, const BackupEntry& entry, const std::string& current);

// Puts `state` back on its file when the file still holds `written`, what this run put there; a
// file that holds something else has been changed by another program since, and is left alone.
void put_back(Folders& folders, const BackupEntry& state, const std::string& written)
{
    const std::string current = state_of(folders, state.target_path);
    if (current == saved_state(state)) return;
    if (current != written) throw_operation_error(messages::changed_by_other_program + state.target_path);
    put_saved_state(folders, state, current);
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
        count_bytes(folders.context(), entry.new_content.size());
    }

    void operator()(const RestoreFile& step) const
    {
        // the file must still hold what the installation wrote, as its snapshot shows
        const std::string current = state_of(folders, step.entry->target_path);
        if (current != step.undo_state->saved_digest)
            throw_operation_error(messages::changed_since_install + step.entry->target_path);
        made = true;
        put_saved_state(folders, *step.entry, current);
        count_bytes(folders.context(), saved_bytes(*step.entry));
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

void append_file_change(std::string& text, const BackupEntry& entry)
{
    text += std::string(file_change_word) + (entry.existed ? " 1 " : " 0 ");
    append_quoted(text, entry.saved_digest);
    text += ' ';
    append_quoted(text, entry.installed_digest);
    text += std::string(" ") + base_word(entry.target.base) + ' ';
    append_quoted(text, wide_to_utf8(entry.target.relative));
    text += '\n';
}

bool read_file_states(FieldReader& fields, RecordedEntry& entry)
{
    return fields.flag(entry.existed) && fields.quoted(entry.saved_digest) && fields.quoted(entry.installed_digest);
}

bool take_file_change(Outcome<RecordedEntry>& entry, const RecordedEntry& fields_read)
{
    entry.value = fields_read;
    const wchar_t* damage = !fields_read.existed && !fields_read.saved_digest.empty() ? messages::absent_mark_damaged
                            : fields_read.installed_digest.size() != 64                 ? messages::installed_digest_damaged
                                                                                         : nullptr;
    if (damage != nullptr) mark_malformed(entry, damage);
    return damage == nullptr;
}

bool read_file_change(FieldReader& fields, Outcome<RecordedEntry>& entry)
{
    RecordedEntry fields_read;
    if (!read_file_states(fields, fields_read)) {
        mark_malformed(entry, messages::backup_entry_damaged);
        return false;
    }
    std::string base;
    std::string relative;
    if (!fields.word(base) || !base_of_word(base, fields_read.target.base) || !fields.quoted(relative)) {
        mark_malformed(entry, messages::backup_path_damaged);
        return false;
    }
    fields_read.target.relative = field_text(relative);
    fields_read.package_path = package_path_of(fields_read.target);
    return take_file_change(entry, fields_read);
}

void append_package_change(std::string& text, const PackageCopyRequest& copy)
{
    text += std::string(package_change_word) + ' ';
    append_quoted(text, copy.package_name);
    text += ' ' + copy.source_tree_digest + ' ' + copy.translated_tree_digest + ' ' + base_word(copy.source.base) + ' ';
    append_quoted(text, wide_to_utf8(copy.source.relative));
    text += '\n';
}

namespace {

// The place a package copy was made from (version 6): its base folder and its path there.
bool read_copy_source(FieldReader& fields, RecordedCopy& copy)
{
    std::string base;
    std::string relative;
    if (!fields.word(base) || !base_of_word(base, copy.source.base) || !fields.quoted(relative)) return false;
    copy.source.relative = field_text(relative);
    return !copy.source.relative.empty();
}

}  // namespace

bool read_package_change(FieldReader& fields, int version, RecordedCopy& copy)
{
    return fields.quoted(copy.package_name) && fields.word(copy.source_tree_digest) &&
           fields.word(copy.translated_tree_digest) && (version < 6 || read_copy_source(fields, copy)) &&
           copy.translated_tree_digest.size() == 64;
}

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
        std::vector<Outcome<TreeIdentityDigest>> identities = tree_identity_digests(folders, places);
        for (std::size_t p = 0; p < moved.size(); ++p)
            if (identities[p].get() != moved[p].expected) throw_operation_error(changed_message + moved[p].package_name);
    }}};
}

namespace {

// What the log says of a change: the file it writes or puts back, the package folder it moves;
// nothing for a kept step.
// A file's state as its log line names it: its SHA-256, "-" for no file.
std::wstring logged_state(bool exists, const std::string& digest) { return utf8_to_wide(exists ? digest : "-"); }

struct Description {
    std::wstring operator()(const InstallFile& step) const
    {
        const BackupEntry& entry = *step.entry;
        return messages::log_writing_file + entry.target_path + messages::log_found_state +
               logged_state(entry.existed, entry.saved_digest) + messages::log_written_state +
               logged_state(true, entry.installed_digest);
    }
    std::wstring operator()(const RestoreFile& step) const
    {
        const BackupEntry& entry = *step.entry;
        return messages::log_restoring_file + entry.target_path + messages::log_found_state +
               logged_state(true, entry.installed_digest) + messages::log_written_state +
               logged_state(entry.existed, entry.saved_digest);
    }
    std::wstring operator()(const MovePackage& step) const
    {
        return messages::log_moving_package + step.from + messages::log_moving_to + step.to;
    }
    std::wstring operator()(const KeptStep&) const { return {}; }
};

}  // namespace

void make_changes(Folders& folders, std::vector<Change>& changes,
                  const std::function<void(const Change&, std::size_t index)>& before_each)
{
    for (Change& change : changes) {
        if (before_each) before_each(change, static_cast<std::size_t>(&change - changes.data()));
        const std::wstring description = std::visit(Description{}, change.step);
        if (!description.empty()) log_event(folders.context(), description);
        std::visit(Maker{folders, change.made, change.made_folders}, change.step);
    }
}

std::wstring undo_changes(Folders& folders, const std::vector<Change>& changes)
{
    std::wstring failures;
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        if (change->made) log_event(folders.context(), messages::log_undoing + std::visit(Description{}, change->step));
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

namespace {

// What a file holds, read in runs (one name only, as a saved original is read), with its digest:
// where it is byte for byte `payload` (this build's bytes of that target), that part of the image
// stands for it and nothing is kept. Otherwise its bytes are kept where they may be what the
// installation wrote (`installed_digest`): without a payload, or where the installation wrote
// other bytes than the payload's (another build's); a file that differs from a payload that is what
// the installation wrote is not what it wrote, and none of it is kept.
struct HeldState {
    std::string digest;
    std::optional<std::string_view> view;
    Bytes bytes;
    std::uint64_t size = 0;
};

HeldState read_held_state(Folders& folders, const std::wstring& path, std::optional<std::string_view> payload,
                          const std::string& installed_digest)
{
    HeldState state;
    Sha256Hasher hasher;
    bool same = payload.has_value();
    bool keep = !same;
    std::size_t offset = 0;
    // the file is not the payload: what was read so far is the payload's
    const auto differs = [&] {
        same = false;
        keep = sha256_hex(*payload) != installed_digest;
        if (keep) state.bytes.assign(payload->data(), payload->data() + offset);
    };
    read_single_link_file_runs(folders, path, [&](const std::uint8_t* bytes, std::size_t size) {
        hasher.add(bytes, size);
        if (same && (size > payload->size() - offset || std::memcmp(payload->data() + offset, bytes, size) != 0))
            differs();
        if (keep) state.bytes.insert(state.bytes.end(), bytes, bytes + size);
        offset += size;
    });
    if (same && offset != payload->size()) differs();
    if (same) state.view = payload;
    state.size = offset;
    state.digest = hasher.finish();
    return state;
}

// What a file holds now, as an entry whose saved state it is.
BackupEntry snapshot_entry(const std::wstring& path, HeldState state)
{
    BackupEntry snapshot;
    snapshot.target_path = path;
    snapshot.existed = true;
    snapshot.saved_digest = std::move(state.digest);
    snapshot.saved_view = state.view;
    snapshot.saved_content = std::move(state.bytes);
    snapshot.saved_size = state.size;
    return snapshot;
}

bool may_be_done(const UndoRules& rules) { return rules.partly_done || rules.changed == ChangedParts::kept; }

// What the undo does with one file: put its saved state back (with the snapshot of what it holds
// now), nothing (it holds its saved state), or leave it, for `kept.reason`.
struct EntryCheck {
    std::optional<BackupEntry> snapshot;
    KeptItem kept;
};

// The file of a recorded entry must still be what the installation wrote; the result is the
// snapshot of it. Where some changes may never have been made or already been undone, a file that
// has its saved state (or is still absent) has nothing to undo. Otherwise the file is refused, or
// kept as it is when the rules say so.
EntryCheck check_entry(Folders& folders, const BackupEntry& entry, const UndoRules& rules,
                       std::optional<std::string_view> payload)
{
    const EntryKind kind = entry_kind(folders, entry.target_path);
    if (kind == EntryKind::regular_file) {
        HeldState state = read_held_state(folders, entry.target_path, payload, entry.installed_digest);
        if (state.digest == entry.installed_digest) return {snapshot_entry(entry.target_path, std::move(state)), {}};
        if (may_be_done(rules) && entry.existed && state.digest == entry.saved_digest) return {};
    } else if (may_be_done(rules) && !entry.existed && kind == EntryKind::missing) {
        return {};
    }
    if (rules.changed == ChangedParts::kept)
        return {std::nullopt,
                {kind == EntryKind::missing ? messages::kept_file_missing : messages::kept_file_changed, entry.target_path}};
    throw_operation_error(messages::changed_since_install + entry.target_path);
}

// The installed package copies that an undo reads, in Packages: none where it leaves the project alone.
std::vector<std::wstring> installed_copy_folders(const BackupManifest& record, const UndoRules& rules)
{
    std::vector<std::wstring> installed_folders;
    if (rules.project_found)
        for (const PackageCopyRequest& copy : record.package_copies)
            installed_folders.push_back(target_path_in(record, package_copy_target(copy.package_name)));
    return installed_folders;
}

// The moves of the installed package copies out of Packages, and the check after the last one,
// from the copies read a moment ago (installed_copy_folders); after its move each is checked by
// its folder listings, not read again.
std::vector<Change> package_moves_out(Folders& folders, const BackupManifest& record, const BackupLayout& layout,
                                      const UndoRules& rules, const std::vector<std::wstring>& installed_folders,
                                      std::vector<Outcome<TreeContent>>& installed, std::vector<KeptItem>& kept)
{
    std::vector<Change> moves;
    if (installed_folders.empty()) return moves;
    require_plain_path(folders, layout.project_backups());
    std::vector<MovedPackage> moved;
    for (std::size_t c = 0; c < record.package_copies.size(); ++c) {
        const PackageCopyRequest& copy = record.package_copies[c];
        const std::wstring name = utf8_to_wide(copy.package_name);
        const std::wstring parked = layout.restored_package(name);
        if (may_be_done(rules) && entry_kind(folders, installed_folders[c]) == EntryKind::missing &&
            (entry_kind(folders, layout.prepared_package(name)) == EntryKind::directory ||
             entry_kind(folders, parked) == EntryKind::directory))
            continue;
        const bool unchanged =
            installed[c].value && !installed[c].failed() && installed[c].value->digest == copy.translated_tree_digest;
        if (!unchanged && rules.changed == ChangedParts::kept) {
            kept.push_back({messages::kept_package_changed, name});
            continue;
        }
        if (installed[c].get().digest != copy.translated_tree_digest)
            throw_operation_error(messages::package_changed_since_install + name);
        moves.push_back(package_move_out(name, installed_folders[c], parked));
        moved.push_back({name, parked, std::move(installed[c].value->identity)});
    }
    if (!moved.empty())
        moves.push_back(moved_packages_check(folders, std::move(moved), messages::package_changed_during_restore));
    return moves;
}

}  // namespace

bool lies_in_project(const BackupEntry& entry) { return entry.target.base == TargetBase::project_folder; }

std::uint64_t undo_bytes(Folders& folders, const BackupManifest& record, bool project_found)
{
    std::uint64_t bytes = 0;
    for (const BackupEntry& entry : record.entries)
        if (project_found || !lies_in_project(entry)) bytes += saved_bytes(entry);
    if (!project_found) return bytes;
    for (const PackageCopyRequest& copy : record.package_copies) {
        const std::wstring installed = target_path_in(record, package_copy_target(copy.package_name));
        try {
            if (entry_kind(folders, installed) == EntryKind::directory) bytes += tree_bytes(folders, installed);
        } catch (const std::exception&) {
            // a copy that cannot be walked is refused or kept by its undo, which reads none of it
        }
    }
    return bytes;
}

RecordUndo undo_of_record(Folders& folders, const BackupManifest& record, const BackupLayout& layout,
                          const UndoRules& rules, const std::vector<std::optional<std::string_view>>& payloads,
                          const TreesJudgedFirst& first)
{
    const auto reachable = [&](const BackupEntry& entry) { return rules.project_found || !lies_in_project(entry); };
    // One pass reads everything: the trees judged first, the installed copies (their bytes
    // counted as they are read) and the files; then each is judged in that order, the first
    // refusal raised.
    const std::vector<std::wstring> installed_folders = installed_copy_folders(record, rules);
    std::vector<std::wstring> roots = first.roots;
    roots.insert(roots.end(), installed_folders.begin(), installed_folders.end());
    std::vector<TreeBytes> counting(first.roots.size(), TreeBytes::uncounted);
    counting.resize(roots.size(), TreeBytes::counted);
    std::vector<Outcome<EntryCheck>> checked(record.entries.size());
    std::vector<Outcome<TreeContent>> trees =
        tree_contents_beside(folders, roots, counting, record.entries.size(), [&](std::size_t i) {
            checked[i] = outcome_of<EntryCheck>([&] {
                return reachable(record.entries[i]) ? check_entry(folders, record.entries[i], rules, payloads[i])
                                                    : EntryCheck{};
            });
        });
    std::vector<Outcome<TreeContent>> installed(std::make_move_iterator(trees.begin() + first.roots.size()),
                                                std::make_move_iterator(trees.end()));
    trees.resize(first.roots.size());
    if (first.judge) first.judge(tree_digests_of(std::move(trees)));
    RecordUndo undo;
    if (!rules.project_found) undo.kept.push_back({messages::kept_project_missing, record.project_folder});
    std::vector<const BackupEntry*> restored;
    for (std::size_t i = 0; i < record.entries.size(); ++i) checked[i].raise();
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        EntryCheck& check = *checked[i].value;
        if (check.kept.reason != nullptr) undo.kept.push_back(std::move(check.kept));
        if (!check.snapshot) continue;
        restored.push_back(&record.entries[i]);
        undo.snapshots.push_back(std::move(*check.snapshot));
    }
    // The bytes of the undo (undo_bytes): the package copies digested (counted as they were read,
    // above), and the saved copy of every entry it reaches, counted at once where there is nothing
    // to write back; the package copies leave Packages first, then the files get their saved
    // states back.
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        if (!reachable(record.entries[i])) continue;
        expect_bytes(folders.context(), saved_bytes(record.entries[i]));
        if (std::find(restored.begin(), restored.end(), &record.entries[i]) == restored.end())
            count_bytes(folders.context(), saved_bytes(record.entries[i]));
    }
    undo.changes = package_moves_out(folders, record, layout, rules, installed_folders, installed, undo.kept);
    for (std::size_t i = 0; i < restored.size(); ++i)
        undo.changes.push_back(restore_file_change(*restored[i], undo.snapshots[i]));
    return undo;
}

namespace {

void put_saved_state(Folders& folders, const BackupEntry& entry, const std::string& current)
{
    if (entry.existed) {
        if (current == entry.saved_digest) return;
        // each write's read-back proves the saved digest: a saved copy must read with it, and saved
        // content must have it
        if (!entry.saved_copy.empty())
            replace_file_verified(folders, entry.target_path,
                                  FileSource{entry.saved_copy, false, entry.saved_digest, messages::digest_mismatch});
        else
            replace_file_verified(folders, entry.target_path,
                                  entry.saved_view ? *entry.saved_view : as_text(entry.saved_content),
                                  ExpectedDigest{entry.saved_digest, messages::restored_file_check_failed});
        return;
    }
    if (current == "-") return;
    HeldFileWait wait(folders.context());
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

}  // namespace

void restore_entry(Folders& folders, const BackupEntry& entry)
{
    // a file the installation added only has to be there to be deleted: it is not read
    put_saved_state(folders, entry,
                    entry.existed ? state_of(folders, entry.target_path)
                                  : (path_exists(folders, entry.target_path) ? "" : "-"));
}

}  // namespace kelvane
