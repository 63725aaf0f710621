// The changes of an operation as one ordered list of steps, run by one runner: each step makes its
// change, checks what it made and knows how to undo it; it records how far it got, so that a step
// that failed half-way is undone exactly as far as it went. The install's commit and the restore
// run their changes through it, and both roll back through it, newest first.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/folders.h"
#include "files/tree_identity.h"
#include "foundation/work_pool.h"
#include "record/backup_layout.h"
#include "record/manifest_fields.h"
#include "record/records.h"

namespace kelvane {

// Writes an entry's new content after confirming the target is still as saved; its undo puts the
// entry's saved state back.
struct InstallFile {
    const BackupEntry* entry = nullptr;
};
// Puts an entry's saved state back (its content, or its absence) on a file that still holds what
// the installation wrote; its undo puts `undo_state` (that file as it was found) back.
struct RestoreFile {
    const BackupEntry* entry = nullptr;
    const BackupEntry* undo_state = nullptr;
};
// Moves a package folder in one rename; its undo moves it from `to` on to `undo_to`. The copies
// moved are checked by a step after the last move (moved_packages_check).
struct MovePackage {
    std::wstring package_name;
    std::wstring from;
    std::wstring to;
    std::wstring undo_to;
};
// A step at this place in the order whose effect stays when the others are undone: a check (it
// changes nothing), or a folder made for what the changes park there.
struct KeptStep {
    std::function<void()> run;
};

struct Change {
    std::variant<InstallFile, RestoreFile, MovePackage, KeptStep> step;
    // True once the step has changed something (or may have): then the undo has work to do. A file
    // counts before its write begins, a folder move after its rename succeeded.
    bool made = false;
    // The folders a step made on the way to its target (a folder move makes the parents of where it
    // moves to), outermost first: the undo removes each one that is empty again.
    std::vector<std::wstring> made_folders;
};

// The line of each kind of change in manifest.txt, beside the kind: its word, its writer (version 6,
// the newest) and its reader (every version that records the kind). The manifest (backup/manifest.h)
// writes and reads the list of them.

// A file the installation wrote (InstallFile, undone by RestoreFile).
inline constexpr char file_change_word[] = "file";
// A package copy moved into Packages (MovePackage both ways).
inline constexpr char package_change_word[] = "package";

// One entry line as the text gives it: a file the installation wrote, where it lies, the state it
// found (existed, saved_digest) and the one it left (installed_digest).
struct RecordedEntry {
    Target target;  // versions 1 to 5: from the entry's place in the fixed files of those builds
    bool existed = false;
    std::string saved_digest;
    std::string installed_digest;
    std::string package_path;  // version 6: from the target
};

// One package copy line as the text gives it.
struct RecordedCopy {
    std::string package_name;
    std::string source_tree_digest;
    std::string translated_tree_digest;
    Target source;  // version 6: where the copy was made from; before it, an empty relative path
};

// Appends the version 6 line of a file: "file", whether it existed (0 or 1), its saved and its
// installed digest in quotes, the word of its base folder and its target in quotes; a line feed.
void append_file_change(std::string& text, const BackupEntry& entry);
// The states of a file entry, in every version: whether it existed, its saved and its installed
// digest; false when they are not all there.
bool read_file_states(FieldReader& fields, RecordedEntry& entry);
// Takes a file entry whose fields were read into its record and checks its states (an absent file
// with a saved digest, an installed digest that is no SHA-256); false, the failure kept in the
// record, when they are malformed.
bool take_file_change(Outcome<RecordedEntry>& entry, const RecordedEntry& fields_read);
// Reads the fields of a version 6 file line after its word into its record; false, the failure
// kept in the record, when they are malformed.
bool read_file_change(FieldReader& fields, Outcome<RecordedEntry>& entry);

// Appends the version 6 line of a package copy: "package", its name in quotes, the tree digests of
// its source and of its translated copy, the word of its source's base folder and the source in
// quotes; a line feed.
void append_package_change(std::string& text, const PackageCopyRequest& copy);
// Reads the fields of a package copy line after its word (versions 4 and 5: its name and tree
// digests; from version 6 the place of its source too); false when one is missing or malformed.
bool read_package_change(FieldReader& fields, int version, RecordedCopy& copy);

Change install_file_change(const BackupEntry& entry);
Change restore_file_change(const BackupEntry& entry, const BackupEntry& undo_state);
// A prepared copy moved into Packages; its undo parks it in `parked`.
Change package_move_in(const std::wstring& package_name, const std::wstring& prepared, const std::wstring& installed,
                       const std::wstring& parked);
// An installed copy moved out of Packages to `parked`; its undo moves it back.
Change package_move_out(const std::wstring& package_name, const std::wstring& installed, const std::wstring& parked);

// A package folder where a move put it, and the digest of the identity it must have there: the one
// its folder listings showed when its files were read, just before the move.
struct MovedPackage {
    std::wstring package_name;
    std::wstring folder;
    TreeIdentityDigest expected;
};
// The check after the moves of package copies: every copy is still made of the same files, unchanged,
// where it lies now, by its folder listings (one per folder, no file read; the trees are walked side
// by side); the first that differs, in the order of the moves, is refused with changed_message + its
// name, and the moves are undone.
Change moved_packages_check(Folders& folders, std::vector<MovedPackage> moved, const wchar_t* changed_message);

// Makes the changes in order, each verified; throws at the first failure, the `made` flags telling
// what to undo. `before_each` (when given) hears of each change, and its place in the list, before
// it is made.
void make_changes(Folders& folders, std::vector<Change>& changes,
                  const std::function<void(const Change&, std::size_t index)>& before_each = {});
// Undoes every made change, newest first, and removes the folders each change made once they are
// empty again (also those of a change that failed before it made anything else). A file is put back only while it still holds what its
// change wrote there; one that another program has changed since is left as it is, and named
// (changed_by_other_program + its path). A failing undo does not stop the others: the result is
// the text of every failure, each followed by "\n", in the order they happened; empty when all
// succeeded.
std::wstring undo_changes(Folders& folders, const std::vector<Change>& changes);

// Something of an installation that its undo left as it found it: `reason` (a message that the
// path or the package name follows) and `what`.
struct KeptItem {
    const wchar_t* reason = nullptr;
    std::wstring what;
};

// What an undo does with a file or package copy that no longer holds what the installation wrote:
// refuse the whole undo before anything changes (a restore), or leave it as it is and name it (the
// uninstall). A recorded project that is no longer there is refused, or all of its part kept; an
// editor that reports another version now (updated since) is refused, or taken as it is.
enum class ChangedParts { refused, kept };

// How the undo of a recorded installation treats what it finds.
struct UndoRules {
    // the installation or its last undo was interrupted: what holds its saved state is done
    bool partly_done = false;
    ChangedParts changed = ChangedParts::refused;
    // false: the recorded project is not there, and its part is left as it is
    bool project_found = true;
};

// The undo of a recorded installation as changes for the runner, with what they keep.
struct RecordUndo {
    std::vector<Change> changes;
    std::vector<BackupEntry> snapshots;  // each restored file as it is now, the state its own undo puts back
    std::vector<KeptItem> kept;
};

// Trees of the backup that an undo reads in the same pass as the installation and judges before
// it: `judge` hears their tree digests (an empty root gives an empty digest) before any refusal of
// the undo's own.
struct TreesJudgedFirst {
    std::vector<std::wstring> roots;
    std::function<void(const std::vector<Outcome<std::string>>& digests)> judge;
};

// The changes that undo the installation `record` (read from its manifest in `layout`), every
// kind by the inverse of its change: each installed package copy moved out of Packages to its
// parking place (layout.restored_package) after its tree digest is confirmed, and checked there
// after the last move; then every file given its saved state back, after confirming that it still
// holds what the installation wrote (the first refusal in record order raised). Everything it reads
// (the trees of `first`, the files, the package copies) is read once, in one pass on the pool, and
// judged in that order. Where some changes may never have been made or already been undone (the rules'
// partly_done, or changes kept), a file that has its saved state, and a copy missing from Packages
// while it waits in "prepared" (never moved in) or lies in "restored" (already moved out), have
// nothing to undo. What changed since is refused, or kept and named. Changes nothing.
// payloads[i] (when given) is where the running image holds what the installation wrote at entry
// i: the snapshot of a file that holds those bytes is that part of the image; any other file is
// kept as it is read (its bytes are the only copy of what a rollback of the undo puts back).
RecordUndo undo_of_record(Folders& folders, const BackupManifest& record, const BackupLayout& layout,
                          const UndoRules& rules, const std::vector<std::optional<std::string_view>>& payloads,
                          const TreesJudgedFirst& first = {});

// Whether a recorded change lies in the project.
bool lies_in_project(const BackupEntry& entry);

// The bytes the undo of a recorded installation (undo_of_record) counts: the saved copy of every
// entry it reaches (project_found false: those outside the project), and the installed package
// copies now in Packages, digested before they move out. Reads no file.
std::uint64_t undo_bytes(Folders& folders, const BackupManifest& record, bool project_found);

// Returns the file of an entry to its saved state and proves it by SHA-256: writes the saved
// content back (unless the file already has it), or deletes a file the installation added.
void restore_entry(Folders& folders, const BackupEntry& entry);

}  // namespace kelvane
