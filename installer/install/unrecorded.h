// The files of this build's translation that lie in place while no record of an installation says
// that it put them there: the KelvaneBackups beside Editor was deleted (to free space, say), or the
// status.txt of the backup that wrote them is damaged (backup/backup_search.h has_damaged_status).
// --status names them, the uninstall removes them and the install records them, from this one
// finding, so that the three say the same.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "files/folders.h"
#include "foundation/payload.h"
#include "record/records.h"

namespace kelvane {

// A listed payload file of this build where it lies in the folders of an installation.
struct FileInPlace {
    PayloadBase base;
    std::wstring path;
    std::string_view content;  // what this build writes there, where it lies in the running image
    std::string digest;        // its SHA-256, which the file held when it was read
};

// What the records of finished installations say they left in place: every file state of the
// backups beside Editor that are installed (backup/backup_search.h installed_backups_newest_first)
// or that an elevated run passes over (never undone, but what they name is not taken for a file
// without a record either), and of the installed records in the project's KelvaneBackups. A record
// whose manifest cannot be read says nothing.
struct RecordedState {
    Target target;
    std::wstring project;  // the project of a project's target; empty in the project's own record
    std::string digest;    // the SHA-256 the installation left there
};
std::vector<RecordedState> recorded_states(Folders& folders, const std::wstring& editor_folder,
                                           const std::wstring& project_folder);

// Whether one of `recorded` left `digest` at `target` (for a target in a project, in `project_folder`).
bool is_recorded(const std::vector<RecordedState>& recorded, const Target& target, const std::wstring& project_folder,
                 const std::string& digest);

// The payload files of this build, in the list's order, whose targets in the Unity installation of
// `editor_folder` (and, when `project_folder` is not empty, in that project) hold exactly what this
// build writes there, while no record (recorded_states) says it left that there. A file that cannot
// be read is none of them. Changes nothing.
std::vector<FileInPlace> unrecorded_files(Folders& folders, const std::wstring& editor_folder,
                                          const std::wstring& project_folder = {});

// The targets of this build's payload files in the Unity installation of `editor_folder` (not in a
// project) that hold a file whose bytes differ from what this build writes there (or that cannot be
// read as a file), in the list's order.
std::vector<std::wstring> differing_payload_files(Folders& folders, const std::wstring& editor_folder);

}  // namespace kelvane
