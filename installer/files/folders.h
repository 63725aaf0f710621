// Folders reached without following links. Every folder the program reads or changes is opened
// from its volume's root one component at a time, each relative to its parent's handle and checked
// (files/open.h); files are then opened, created, renamed and deleted relative to the handle of
// their folder.
//
// A folder set keeps what it opened until it ends, so that each folder is opened and checked once.
// The set of an operation holds its roots (the Unity installation, the project): the folders at and
// below them, and the way to them, are held without FILE_SHARE_DELETE, so that no other program can
// rename or replace them while the operation runs. Every other set opens its folders with full
// sharing. A set belongs to the operation whose context (files/operation_context.h) it holds: the
// steps that reach a folder through it log, tell and report there.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "files/open.h"
#include "files/operation_context.h"
#include "foundation/paths.h"

namespace kelvane {

class Folders {
public:
    // Holds nothing: each folder is opened with full sharing and kept while the set lives; the
    // steps through it belong to no operation (quiet_context) or to that of `context`, which
    // outlives the set.
    Folders();
    explicit Folders(const OperationContext& context);
    // Holds the folders at and below each root (long or plain form; empty roots are passed over).
    Folders(const OperationContext& context, const std::vector<std::wstring>& roots);
    // Waits for every written file's deferred close, then closes every folder.
    ~Folders();
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    const OperationContext& context() const { return context_; }
    // The sharing a folder at `path` (long form) is opened with.
    ULONG share_for(const std::wstring& path) const;
    // The kept folder of that path, or null.
    OpenFolder find(const std::wstring& path) const;
    // Keeps a folder checked a moment ago; when another thread kept the same path meanwhile, that
    // one stays and this one is closed.
    OpenFolder keep(Folder folder);
    // The kept folder of that path, or what `open` gives (it keeps what it opened): while another
    // thread opens the same path, this one waits for it, so that workers reading the files of one
    // folder open and check that folder once.
    OpenFolder find_or_open(const std::wstring& path, const std::function<OpenFolder()>& open);
    // Closes the kept handles of folder and of every folder below it (after waiting for the deferred
    // closes of files written inside): Windows renames a folder only while nothing inside it is open.
    void release(const std::wstring& folder);

private:
    struct IgnoringCase {
        bool operator()(std::wstring_view a, std::wstring_view b) const;
    };
    const OperationContext& context_;
    std::vector<std::wstring> roots_;  // long form
    mutable std::mutex mutex_;        // workers of the pool open folders at the same time
    // by the path the kept folder holds (no copy of its own)
    std::map<std::wstring_view, OpenFolder, IgnoringCase> kept_;
    // A lock per path that a thread is opening: the others wait on it (a Windows slim lock, which
    // needs no condition variable); given up once the folder is kept.
    struct Opening {
        SRWLOCK lock = SRWLOCK_INIT;
    };
    std::map<std::wstring, std::shared_ptr<Opening>, IgnoringCase> opening_;
};

// The folder, or null when it (or a folder above it) does not exist or is a file.
OpenFolder open_folder(Folders& folders, const std::wstring& folder);
// The folder, created with its missing parents first; filesystem error "create folder".
OpenFolder create_folders(Folders& folders, const std::wstring& folder);
// A folder inside an open folder, or null when there is none of that name.
OpenFolder open_child_folder(Folders& folders, const Folder& parent, const std::wstring& name);
// A new folder inside an open folder; an existing one is opened when `existing_is_fine`, else it is
// ERROR_ALREADY_EXISTS. A new folder gets `security` (owner and permissions) when one is given, and
// inherits its permissions otherwise.
Tried<OpenFolder> try_create_child_folder(Folders& folders, const Folder& parent, const std::wstring& name,
                                          bool existing_is_fine, PSECURITY_DESCRIPTOR security = nullptr);

// The open folder of an entry and the entry's name in it; a null folder when that folder is missing.
struct Place {
    OpenFolder folder;
    std::wstring name;
};
// For a path below a volume's root (a volume's root itself has no place: both stay empty).
Place place_of(Folders& folders, const std::wstring& path);

// The volume's root of an absolute path, opened; filesystem error "open volume" when it cannot be.
OpenFolder open_volume(Folders& folders, const SplitPath& split, const std::wstring& path_for_errors);

// Closes a written file's handle on the pool: a virus scanner may take its time at the close. The
// folder set waits for it before a folder move and when it ends, and a replace before its rename.
void close_written_file(FileHandle file);

}  // namespace kelvane
