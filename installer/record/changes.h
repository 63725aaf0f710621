// The changes of an operation as one ordered list of steps, run by one runner: each step makes its
// change, checks what it made and knows how to undo it; it records how far it got, so that a step
// that failed half-way is undone exactly as far as it went. The install's commit and the restore
// run their changes through it, and both roll back through it, newest first.
#pragma once
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "files/folders.h"
#include "files/tree_identity.h"
#include "record/backup_layout.h"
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

Change install_file_change(const BackupEntry& entry);
Change restore_file_change(const BackupEntry& entry, const BackupEntry& undo_state);
// A prepared copy moved into Packages; its undo parks it in `parked`.
Change package_move_in(const std::wstring& package_name, const std::wstring& prepared, const std::wstring& installed,
                       const std::wstring& parked);
// An installed copy moved out of Packages to `parked`; its undo moves it back.
Change package_move_out(const std::wstring& package_name, const std::wstring& installed, const std::wstring& parked);

// A package folder where a move put it, and the identity it must have there: the one its folder
// listings showed when its files were read, just before the move.
struct MovedPackage {
    std::wstring package_name;
    std::wstring folder;
    TreeIdentity expected;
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

// The changes that undo the installation `record` (read from its manifest in `layout`), every
// kind by the inverse of its change: each installed package copy moved out of Packages to its
// parking place (layout.restored_package) after its tree digest is confirmed, and checked there
// after the last move; then every file given its saved state back, after confirming that it still
// holds what the installation wrote (read and checked on the pool, the first refusal in record
// order raised). Where some changes may never have been made or already been undone (the rules'
// partly_done, or changes kept), a file that has its saved state, and a copy missing from Packages
// while it waits in "prepared" (never moved in) or lies in "restored" (already moved out), have
// nothing to undo. What changed since is refused, or kept and named. Changes nothing.
RecordUndo undo_of_record(Folders& folders, const BackupManifest& record, const BackupLayout& layout,
                          const UndoRules& rules);

// Whether a recorded change lies in the project.
bool lies_in_project(const BackupEntry& entry);

// Returns the file of an entry to its saved state and proves it by SHA-256: writes the saved
// content back (unless the file already has it), or deletes a file the installation added.
void restore_entry(Folders& folders, const BackupEntry& entry);

}  // namespace kelvane
