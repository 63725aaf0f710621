/*
 * Finds payload files that already lie in the target folders although no finished installation's
 * record accounts for them. Each payload file is hashed and compared with the state on disk, and a
 * match is then looked up among the file states gathered from the manifests of the backups beside
 * Editor and, if a project is given, of that project's own records. A match that no record
 * explains is returned with its path, content and digest. A separate pass lists the editor targets
 * that hold something else. Nothing here writes to disk, so a caller that goes on to change files
 * must hold the folders itself and look again.
 */
#include "install/unrecorded.h"

#include <cwchar>
#include <exception>

#include "backup/backup_search.h"
#include "backup/manifest.h"
#include "files/reading.h"
#include "foundation/digest.h"
#include "foundation/paths.h"
#include "packages/project_packages.h"
#include "record/backup_layout.h"
#include "record/payload_targets.h"

namespace kelvane {

namespace {

// Ignores case only: a path written with / does not match the same path written with \.
bool same_text(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// The file states that the manifest of `backup` records; `project_record`: it lies in the project's
// own KelvaneBackups, whose targets are that project's whatever path it recorded.
void add_recorded_states(Folders& folders, const std::wstring& backup, bool project_record,
                         std::vector<RecordedState>& recorded)
{
    try {
        const ManifestText parsed = parse_manifest(as_text(read_file_bytes(folders, BackupLayout{backup, {}}.manifest())));
        // If the recorded project path is refused by an exception, the catch below drops the whole
        // manifest, its editor entries included, because no entry has been added yet.
        const std::wstring project =
            project_record || parsed.project_text.empty() ? std::wstring() : recorded_folder(parsed.project_text);
        for (const Outcome<RecordedEntry>& entry : parsed.entries) {
            // Entries before the first unreadable one stay recorded: with the third of five
            // unreadable, the first two count and the last two do not.
            if (!entry.value) break;
            recorded.push_back(RecordedState{entry.value->target,
                                             entry.value->target.base == TargetBase::project_folder ? project : L"",
                                             entry.value->installed_digest});
        }
    } catch (const std::exception&) {
        // a manifest that cannot be read records nothing that an undo could take out
    }
}

// A file's SHA-256, "-" when it is missing, empty when it cannot be read as a file.
std::string state_at(Folders& folders, const std::wstring& path)
{
    try {
        return file_state_digest(folders, path);
    } catch (const std::exception&) {
        // An empty text equals neither "-" nor a SHA-256, so callers can tell an unreadable file
        // from a missing one and from a match.
        return {};
    }
}

// The places of an installation into these folders, for the targets of payload files.
BackupManifest places_of(const std::wstring& editor_folder, const std::wstring& project_folder)
{
    BackupManifest places;
    places.editor_folder = editor_folder;
    places.project_folder = project_folder;
    return places;
}

}  // namespace

std::vector<RecordedState> recorded_states(Folders& folders, const std::wstring& editor_folder,
                                           const std::wstring& project_folder)
{
    std::vector<RecordedState> recorded;
    const std::wstring root = backup_root(editor_folder);
    // A failure to list these backups goes to the caller, as an incomplete list would make
    // recorded files look unrecorded.
    for (const std::wstring& backup : installed_backups_newest_first(folders, root))
        add_recorded_states(folders, backup, false, recorded);
    for (const std::wstring& backup : passed_over_backups(folders, root)) add_recorded_states(folders, backup, false, recorded);
    if (!project_folder.empty()) {
        try {
            for (const std::wstring& record : installed_backups_newest_first(folders, project_backup_root(project_folder)))
                add_recorded_states(folders, record, true, recorded);
        } catch (const std::exception&) {
            // a project's KelvaneBackups that cannot be looked at holds no record this run could undo
        }
    }
    return recorded;
}

bool is_recorded(const std::vector<RecordedState>& recorded, const Target& target, const std::wstring& project_folder,
                 const std::string& digest)
{
    // An empty project in a state matches whichever project is asked about; otherwise the project
    // folders must agree too. Editor targets skip that test.
    for (const RecordedState& state : recorded)
        if (state.target.base == target.base && same_text(state.target.relative, target.relative) &&
            state.digest == digest &&
            (target.base != TargetBase::project_folder || state.project.empty() || same_text(state.project, project_folder)))
            return true;
    return false;
}

std::vector<FileInPlace> unrecorded_files(Folders& folders, const std::wstring& editor_folder,
                                          const std::wstring& project_folder)
{
    const BackupManifest places = places_of(editor_folder, project_folder);
    std::vector<FileInPlace> found;
    std::vector<RecordedState> recorded;
    bool read = false;
    for (const PayloadFile& file : payload_files_to_write(places)) {
        const std::wstring path = target_path_in(places, target_of(file));
        const std::string digest = sha256_hex(payload_view(file.resource));
        if (state_at(folders, path) != digest) continue;
        // The manifests are read only once a payload file is found in place. The flag is needed
        // because an empty list is a valid result: with three matches and no records, they are
        // still read once, not three times.
        if (!read) recorded = recorded_states(folders, editor_folder, project_folder);
        read = true;
        if (!is_recorded(recorded, target_of(file), project_folder, digest))
            found.push_back(FileInPlace{file.base, path, payload_view(file.resource), digest});
    }
    return found;
}

std::vector<std::wstring> differing_payload_files(Folders& folders, const std::wstring& editor_folder)
{
    const BackupManifest places = places_of(editor_folder, {});
    std::vector<std::wstring> differing;
    for (const PayloadFile& file : payload_files_to_write(places)) {
        const std::wstring path = target_path_in(places, target_of(file));
        const std::string state = state_at(folders, path);
        // A missing file is not listed, but an unreadable one is, since its empty state differs
        // from both values.
        if (state != "-" && state != sha256_hex(payload_view(file.resource))) differing.push_back(path);
    }
    return differing;
}

}  // namespace kelvane
