// What Windows shows of the translation of a Unity installation: its entry in Settings → Apps (and
// Programs and Features), the uninstaller program that the entry runs, and so the registry rule of
// a deployment's detection. All three follow from one fact, the set of finished installations of
// the Unity folder, and are made to match it at the end of every operation that may change it
// (settle_apps_entry).
//
// The entry is the key Kelvane-<the first 16 hexadecimal digits of the Unity folder's identity>
// below apps_uninstall_key in HKLM (machine-wide, for an elevated run) or HKCU. The identity is the
// SHA-256 of the folder's canonical path in lower case (unity/discovery.h apps_entry_name), so that
// the entry is found again from the path alone, also when the folder is gone. Its commands run the
// program kept where only administrators write (for the machine's entries) or in the user's own
// programs folder (for the user's): never a file inside the Unity folder, which other users of the
// machine may be able to change.
#pragma once
#include <string>
#include <vector>

#include "files/operation_context.h"

#include "unity/discovery.h"  // apps_entry_name, the entry's key name below apps_uninstall_key

namespace kelvane {

inline constexpr wchar_t apps_uninstall_key[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr wchar_t kept_program_name[] = L"Kelvane.exe";
// The option of the copy of the program that removes a kept program once the run that ran from it
// has ended; the handle of that run's process follows, in decimal.
inline constexpr wchar_t remove_kept_program_option[] = L"--remove-kept-program";

// %ProgramFiles%\Kelvane\Kelvane.exe for the machine's entries, %LOCALAPPDATA%\Programs\Kelvane\Kelvane.exe
// for the user's (the known folders ProgramFiles and UserProgramFiles).
std::wstring kept_program_path(bool machine_wide);
// "<kept program>" --uninstall --path "<Unity folder>", with " --quiet" for the quiet one.
std::wstring uninstall_command(const std::wstring& kept_program, const std::wstring& unity_folder, bool quiet);

// Who runs the operation: the program file to keep a copy of, and whether its entries are the
// machine's (HKLM) or the running user's (HKCU). No program file: what Windows shows is left alone.
struct AppsRegistration {
    std::wstring program_file;
    bool machine_wide = false;
};

// What the end of an operation did to what Windows shows of the Unity folder.
struct AppsOutcome {
    enum class Entry { left_alone, written, removed };
    Entry entry = Entry::left_alone;
    std::wstring kept_program;     // written: the program the entry runs
    std::wstring removed_program;  // a kept program that went with the last entry naming it
    bool removed_after_exit = false;  // ... which is the running one: it goes once this run ends
    std::wstring failure;          // why the entry could not be written or removed (the operation stands)
    // The places the Unity folder was moved from whose entries were removed: their records lie in
    // the Unity folder now, and nothing installed is left there.
    std::vector<std::wstring> moved_from;
    // what became of the copy an earlier build kept in the Unity folder for the entry it rewrote or
    // removed: a line of its own (each beginning with a line feed), empty when there was none
    std::wstring earlier_copy;
};

// Makes what Windows shows match the finished installations of the Unity folder. While one is left:
// the kept program written fresh by replace (an older build never replaces a newer copy), its folder
// and file given owner Administrators and the administrators' permissions for the machine's entry,
// both checked (owner, nobody else may change them), then the entry written naming it (an entry of
// an earlier build that named a copy in the Unity folder is rewritten, and that copy,
// <Unity folder>\KelvaneBackups\Kelvane.exe, removed once no entry names it, when nobody else
// could have changed it (owner, no write for others: otherwise it stays and is named, as one that
// cannot be removed is). When none is left, or the
// Unity folder is gone: the folder's entries removed from both hives, and each kept program that no
// entry names any more removed with its folder (the running one once this run ends). An entry moves
// with a moved Unity folder: the entry of each place where its records say it was made that holds
// no finished installation now goes (after the Unity folder's own entry is written, which takes
// over the projects it named). A failure is the outcome's, never raised: the operation stands as it is.
AppsOutcome settle_apps_entry(const std::wstring& unity_folder, const AppsRegistration& registration,
                              const OperationContext& context = quiet_context());

// The projects the entry of the Unity folder names (the value "KelvaneProjects", one project a
// line), from both hives; none without an entry. The entry outlives the folder, and so the
// projects left translated can be named once the folder is gone.
std::vector<std::wstring> apps_entry_projects(const std::wstring& unity_folder);

// Removes the entry of the Unity folder from both hives, where it is and may be removed; true when
// one was removed.
bool remove_apps_entry(const std::wstring& unity_folder);
// Whether the Unity folder has an entry in either hive.
bool has_apps_entry(const std::wstring& unity_folder);

// The run of remove_kept_program_option: waits for the process of the handle to end, then removes
// each kept program that no entry names. Its own file, a temporary copy opened to be deleted on
// close, goes when it ends.
void remove_kept_programs_after(const std::wstring& process_handle);

}  // namespace kelvane
