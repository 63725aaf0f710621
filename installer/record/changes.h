// The changes of an operation as one ordered list of steps. Each step makes its change, checks
// what it made and knows how to undo it; it records how far it got, so that a step that failed
// half-way is undone exactly as far as it went. The install's commit and the restore both run
// their changes through this list, and both roll back through it.
#pragma once
#include <string>
#include <vector>

#include "record/records.h"

namespace kelvane {

enum class ChangeKind {
    install_file,  // writes an entry's new content after confirming the target is still as saved
    restore_file,  // puts an entry's saved state back (its content, or its absence) on a file that
                   // still holds its snapshot
    move_package,  // moves a package folder in one rename and checks its tree digest there
};

struct Change {
    ChangeKind kind = ChangeKind::install_file;
    // install_file: the entry written (its undo puts the entry's saved state back);
    // restore_file: the state put back.
    const BackupEntry* entry = nullptr;
    const BackupEntry* undo_state = nullptr;  // restore_file: the state its undo puts back
    std::wstring from;                        // move_package: the folder moved
    std::wstring to;                          // move_package: where it goes
    std::wstring undo_to;                     // move_package: where its undo moves the folder from `to`
    std::string expected_digest;              // move_package: the tree digest the folder must have at `to`
    std::wstring changed_message;             // move_package: refusal when it has not, followed by the name
    std::wstring package_name;                // move_package
    // True once the step has changed something (or may have): then the undo has work to do. A file
    // counts before its write begins, a folder move after its rename succeeded.
    bool made = false;
};

Change install_file_change(const BackupEntry& entry);
Change restore_file_change(const BackupEntry& entry, const BackupEntry& undo_state);
// A prepared copy moved into Packages; its undo parks it in `parked`.
Change package_move_in(const std::wstring& package_name, const std::wstring& prepared, const std::wstring& installed,
                       const std::wstring& parked, const std::string& expected_digest);
// An installed copy moved out of Packages to `parked`; its undo moves it back.
Change package_move_out(const std::wstring& package_name, const std::wstring& installed, const std::wstring& parked,
                        const std::string& expected_digest);

// Makes the change and verifies it; throws on failure with `made` telling what to undo.
void make_change(Change& change);
// Undoes every made change, newest first. A file is put back only while it still holds what its
// change wrote there; one that another program has changed since is left as it is, and named
// (changed_by_other_program + its path). A failing undo does not stop the others: the result is
// the text of every failure, each followed by "\n", in the order they happened; empty when all
// succeeded.
std::wstring undo_changes(const std::vector<Change>& changes);

// Returns the file of an entry to its saved state and proves it by SHA-256: writes the saved
// content back (unless the file already has it), or deletes a file the installation added.
void restore_entry(const BackupEntry& entry);

}  // namespace kelvane
