// Helpers for the test programs: temporary folders under the Wine prefix, files as bytes,
// directory links made with the Linux ln, child processes, and file-system fault injection.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "files/reading.h"
#include "files/system_calls.h"
#include "foundation/digest.h"
#include "foundation/guid.h"
#include "support/test_context.h"

namespace kelvane::tests {

// A fresh folder (canonical, no trailing separator) removed again at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& relative) const;

private:
    std::wstring path_;
};

Bytes to_bytes(std::string_view text);
std::string to_string(const Bytes& bytes);
// Writes a file directly (parent folders created), bypassing the program's own writer.
void write_file(const std::wstring& path, std::string_view content);
std::string read_file(const std::wstring& path);
bool exists(const std::wstring& path);
void make_folder(const std::wstring& path);

// Names of every file and folder below root (relative, '/' separators, sorted), and the
// content of every file: the whole state of a tree, to compare before and after.
std::vector<std::string> list_tree(const std::wstring& root);
// A directory link is listed with the content "<link>" and not entered; names for which `skip`
// answers true (folders end in '/') are left out, folders with all they hold.
std::vector<std::pair<std::string, std::string>> snapshot_tree(
    const std::wstring& root, const std::function<bool(const std::string&)>& skip = {});

// Copies every file and folder below `from` into `to` (created when missing; files replaced), made
// directly (not through the program's call table).
void copy_tree(const std::wstring& from, const std::wstring& to);
// Deletes a file or a whole tree without ever following a link: a link is removed, not its target.
void remove_tree(const std::wstring& path);

// Makes `link` a directory link to `target` with the Linux ln -s (Wine cannot create one).
void make_directory_link(const std::wstring& target, const std::wstring& link);
// Makes `link` a second hard link of the file `existing` with the Linux ln.
void make_hard_link(const std::wstring& existing, const std::wstring& link);
// Gives a file or folder the Unix mode 0777, which Wine shows as write rights for Everyone.
void make_world_writable(const std::wstring& path);
// A sparse file of `size` bytes made by the Linux truncate: Wine shows its whole size, the disk
// holds none of it.
void make_sparse_file(const std::wstring& path, std::uint64_t size);
// `folder` and `levels` - 1 folders "d" nested in it, made by the Linux mkdir -p in one go (Wine
// resolves every level of a path for each call, so that making such a tree level by level through
// Windows calls takes minutes); removed by the Linux rm -rf with everything in it.
void make_nested_folders(const std::wstring& folder, int levels);
void remove_with_linux(const std::wstring& path);
// Makes `link` a symbolic link to itself: a name whose status no query can tell.
void make_looping_link(const std::wstring& link);
// As another program would between a check and a use: renames `folder` aside (to folder + ".moved")
// and puts a directory link to `target` in its place. False when Windows refuses the rename (a
// program holds the folder, or something inside it, without sharing deletion); then nothing changed.
bool swap_folder_for_link(const std::wstring& folder, const std::wstring& target);
// Undoes it: removes the link and renames the folder back.
void put_folder_back(const std::wstring& folder);

// CreateProcessW, started again when Wine fails a process start for no reason of the program's
// (ERROR_INTERNAL_ERROR under the load of the whole suite). Returns ERROR_SUCCESS or the error.
// A Linux program runs outside Wine's processes: both its handles are then null.
DWORD create_process(const std::wstring& application, const std::wstring& command_line, BOOL inherit_handles,
                     DWORD flags, void* environment, STARTUPINFOW& startup, PROCESS_INFORMATION& process);

// Runs a program with a command line and waits; returns its exit code. The child's standard
// handles are on NUL: nothing it starts in turn (Wine starts its desktop process for the first
// program of a session that needs one) holds ctest's pipes open.
int run_process(const std::wstring& application, const std::wstring& command_line);
// The same, but a program that has not ended after `milliseconds` (waiting on a box, say) is ended
// by the test: then the code is timed_out.
inline constexpr int timed_out = -1;
int run_process_within(const std::wstring& application, const std::wstring& command_line, unsigned long milliseconds);
// The same with the child's standard output on a new file (standard input and error on NUL): what
// a script that redirects a program's output to a file gives it.
int run_process_with_output(const std::wstring& application, const std::wstring& command_line,
                            const std::wstring& output_file);
// Starts every program with its command line suspended, lets them all run at the same moment and
// waits for all; returns their exit codes in order. Standard handles on NUL, as above.
std::vector<int> run_processes_together(const std::vector<std::pair<std::wstring, std::wstring>>& programs);

// A drive letter of the Wine prefix ("R:") standing for a folder, as long as the object lives: a
// link in the prefix's dosdevices folder, made with the Linux ln and removed again.
class DriveLetter {
public:
    DriveLetter(wchar_t letter, const std::wstring& folder);
    ~DriveLetter();
    DriveLetter(const DriveLetter&) = delete;
    DriveLetter& operator=(const DriveLetter&) = delete;
    // "R:\"
    std::wstring root() const;

private:
    std::wstring unix_letter() const;
    wchar_t letter_;
};

// Text of the failure that action throws; empty when it throws nothing.
std::wstring failure_text(const std::function<void()>& action);

// A file or folder of the source tree (demo/, payload/, tools/), as a Windows path.
std::wstring source_path(const std::wstring& relative);
// A fake Unity.exe of the build (<build>/fixtures/fake_unity_<variant>.exe, with that version resource).
std::wstring fake_unity_exe(const std::wstring& variant);

// Path of the running test program's folder (the build folder of its tests).
std::wstring program_folder();

// One change the program made through the call table: what kind, on which path (a write, a flush,
// a move and a deletion name the file their handle was opened for) and, for moves, where to.
enum class ChangeCall { create_file, write_file, flush, move, delete_file, create_directory, set_attributes };
struct RecordedChange {
    ChangeCall call;
    std::wstring path;
    std::wstring destination;
    double started = 0;  // seconds on the performance counter, when the change began
    double seconds = 0;  // spent inside the real call
};
// "create", "write", "flush", "move", "delete", "create_directory", "set_attributes"
const char* change_call_name(ChangeCall call);

// A change named by its call and a part of its path (or of its destination), and which of the
// changes that fit it: "the move of \prepared\com.unity.burst", "the second create of status.txt".
struct NamedChange {
    ChangeCall call;
    std::wstring path_part;
    int occurrence = 1;
};
// "<call>:<path part>[:<occurrence>]", as a test host takes it on its command line.
NamedChange named_change(const std::wstring& text);
// The position (1-based) of the change that the name fits among these, 0 when none does.
int position_of(const std::vector<RecordedChange>& changes, const NamedChange& change);

// Wraps the test's calls (support/test_context.h): for the lifetime of the object its table is the
// test's calls, and it records every change made through it by the operations given that table. A
// change can be made to fail, or an action can run just before it, chosen by name or, for sweeps
// over every change, by its position (1-based). A failed change fails for good:
// a move or deletion with ERROR_WRITE_PROTECT (the program waits for a file held by another program,
// and access denied on an existing file may mean just that), any other with ERROR_ACCESS_DENIED.
class FaultInjection {
public:
    FaultInjection();
    ~FaultInjection();
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

    // Fail the n-th change (creation, write, flush, move, delete, folder creation, attribute change).
    void fail_change(int n);
    // Run `action` before the n-th change happens (e.g. to change a file under the program).
    void before_change(int n, std::function<void()> action);
    void fail(const NamedChange& change);
    void before(const NamedChange& change, std::function<void()> action);
    // Run `action` right after the named change, once it has succeeded (as another program would).
    void after(const NamedChange& change, std::function<void()> action);
    int changes() const;
    // Every change so far, in order.
    const std::vector<RecordedChange>& recorded() const;
    // Whether a handle opened through the table is open below folder, where Windows would refuse to
    // rename the folder (whether the folder's own handles allow it is their sharing's matter).
    bool holds_open_inside(const std::wstring& folder) const;
    // The injection's table, for a context of a test's own.
    const FileSystemCalls& calls() const;

private:
    ChangedCalls calls_;
};

}  // namespace kelvane::tests
