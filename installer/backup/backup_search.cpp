#include "backup/backup_search.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <exception>
#include <optional>
#include <vector>

#include "backup/backup_folder.h"
#include "backup/manifest.h"
#include "files/entries.h"
#include "files/reading.h"
#include "foundation/guid.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "record/backup_layout.h"
#include "unity/editor.h"

namespace kelvane {

namespace {

// Two decimal digits of the name from `at`, or -1.
int two_digits(const std::wstring& name, std::size_t at)
{
    if (at + 2 > name.size() || !std::iswdigit(name[at]) || !std::iswdigit(name[at + 1])) return -1;
    return (name[at] - L'0') * 10 + (name[at + 1] - L'0');
}


constexpr std::size_t stamp_length = 15;  // yyyymmdd-hhmmss

// The names of the folders in root that carry a backup folder name and are no links, in the order
// the file system lists them; none when root does not exist.
std::vector<std::wstring> backup_folder_names(Folders& folders, const std::wstring& root)
{
    std::vector<std::wstring> names;
    const OpenFolder folder = open_folder(folders, root);
    if (!folder) return names;
    for (const FolderEntry& entry : list_folder(*folder))
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            is_backup_folder_name(entry.name))
            names.push_back(entry.name);
    return names;
}


// The Editor folder when `folder` is a Unity installation or its Editor folder, of any version.
std::optional<std::wstring> editor_folder_of(Folders& folders, const std::wstring& folder)
{
    try {
        return validate_editor_folder(folders, folder, true).editor_folder;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What a backup's manifest text says about the order of its installation; nothing when it cannot
// be read (such a backup is ordered by its name alone).
struct InstallationTrace {
    std::wstring name;
    std::uint64_t sequence = 0;
    // "<entry key>" -> the state the installation found and the one it wrote
    std::map<std::string, std::pair<std::string, std::string>> states;
};

// An entry of a manifest as the same file in every backup of one Unity installation: its target,
// with the project for a file of a project.
std::string entry_key(const ManifestText& parsed, const RecordedEntry& entry)
{
    const std::string target = std::to_string(static_cast<int>(entry.target.base)) + "|" + wide_to_utf8(entry.target.relative);
    return entry.target.base == TargetBase::project_folder ? parsed.project_text + "|" + target : target;
}

InstallationTrace trace_of(Folders& folders, const std::wstring& root, const std::wstring& name)
{
    InstallationTrace trace{name, 0, {}};
    try {
        const Bytes text = read_file_bytes(folders, BackupLayout{append_path(root, name), {}}.manifest());
        const ManifestText parsed = parse_manifest(as_text(text));
        trace.sequence = parsed.sequence;
        for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
            const std::optional<RecordedEntry>& entry = parsed.entries[i].value;
            if (!entry) break;
            trace.states[entry_key(parsed, *entry)] = {entry->existed ? entry->saved_digest : "-",
                                                          entry->installed_digest};
        }
    } catch (const std::exception&) {
        // an unreadable manifest tells nothing of the order; the restore refuses it with its message
    }
    return trace;
}

// Whether `newer` was made after `older`: by their sequences when both record one, otherwise when
// `newer` found in some file what `older` had written there, and `older` had changed that file.
bool made_after(const InstallationTrace& newer, const InstallationTrace& older)
{
    if (newer.sequence != 0 && older.sequence != 0 && newer.sequence != older.sequence)
        return newer.sequence > older.sequence;
    for (const auto& [key, states] : newer.states) {
        const auto found = older.states.find(key);
        if (found == older.states.end()) continue;
        const auto& [older_found, older_wrote] = found->second;
        if (states.first == older_wrote && older_found != older_wrote) return true;
    }
    return false;
}

}  // namespace

std::vector<std::wstring> passed_over_backups(Folders& folders, const std::wstring& root)
{
    std::vector<std::wstring> passed_over;
    // the root beside Editor only: a project's records that others may change are refused by name
    if (entry_kind(folders, append_path(parent_path(root), L"Editor")) != EntryKind::directory ||
        !is_secured_backup_root(folders, root))
        return passed_over;
    for (const std::wstring& name : backup_folder_names(folders, root))
        if (backup_distrust(folders, append_path(root, name))) passed_over.push_back(append_path(root, name));
    std::sort(passed_over.begin(), passed_over.end());
    return passed_over;
}

std::vector<std::wstring> installed_backups_newest_first(Folders& folders, const std::wstring& root)
{
    const std::vector<std::wstring> passed_over = passed_over_backups(folders, root);
    std::vector<InstallationTrace> remaining;
    for (const std::wstring& name : backup_folder_names(folders, root)) {
        const std::wstring folder = append_path(root, name);
        if (std::find(passed_over.begin(), passed_over.end(), folder) == passed_over.end() &&
            is_installed_backup(folders, folder))
            remaining.push_back(trace_of(folders, root, name));
    }
    // the greatest name first, so that where nothing else tells the latest time stamp wins
    std::sort(remaining.begin(), remaining.end(),
              [](const InstallationTrace& a, const InstallationTrace& b) { return a.name > b.name; });
    std::vector<std::wstring> order;
    while (!remaining.empty()) {
        // the newest: one that no other remaining installation was made after
        auto newest = std::find_if(remaining.begin(), remaining.end(), [&](const InstallationTrace& candidate) {
            return std::none_of(remaining.begin(), remaining.end(), [&](const InstallationTrace& other) {
                return &other != &candidate && made_after(other, candidate);
            });
        });
        if (newest == remaining.end()) newest = remaining.begin();  // the records contradict each other
        order.push_back(append_path(root, newest->name));
        remaining.erase(newest);
    }
    return order;
}

std::vector<std::wstring> recorded_unity_folders(Folders& folders, const std::wstring& root)
{
    std::vector<std::wstring> names = backup_folder_names(folders, root);
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> places;
    for (const std::wstring& name : names) {
        const std::wstring backup = append_path(root, name);
        try {
            if (backup_distrust(folders, backup)) continue;
            const Bytes text = read_file_bytes(folders, BackupLayout{backup, {}}.manifest());
            const std::wstring place = parent_path(parse_manifest(as_text(text)).editor_folder);
            if (std::none_of(places.begin(), places.end(),
                             [&](const std::wstring& known) { return _wcsicmp(known.c_str(), place.c_str()) == 0; }))
                places.push_back(place);
        } catch (const std::exception&) {
            // an unreadable record names no place
        }
    }
    return places;
}

bool holds_manifest(Folders& folders, const std::wstring& folder)
{
    try {
        return path_exists(folders, BackupLayout{folder, {}}.manifest());
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::wstring> interrupted_backups(Folders& folders, const std::wstring& root)
{
    std::vector<std::wstring> interrupted;
    for (const std::wstring& name : backup_folder_names(folders, root)) {
        const std::wstring folder = append_path(root, name);
        // what another account may have written is never taken up by an elevated run
        if (!backup_distrust(folders, folder) && entry_kind(folders, BackupLayout{folder, {}}.status()) == EntryKind::missing)
            interrupted.push_back(folder);
    }
    std::sort(interrupted.begin(), interrupted.end());
    return interrupted;
}

std::uint64_t next_backup_sequence(Folders& folders, const std::wstring& root)
{
    std::uint64_t greatest = 0;
    for (const std::wstring& name : backup_folder_names(folders, root)) {
        // what another account may have written counts for nothing in an elevated run
        if (backup_distrust(folders, append_path(root, name))) continue;
        const std::uint64_t sequence = trace_of(folders, root, name).sequence;
        if (sequence >= max_backup_sequence)
            throw_operation_error(messages::manifest_sequence_exhausted + BackupLayout{append_path(root, name), {}}.manifest());
        greatest = std::max(greatest, sequence);
    }
    return greatest + 1;
}

bool is_backup_folder_name(const std::wstring& name)
{
    if (name.size() != stamp_length + 1 + 38 || name[8] != L'-' || name[stamp_length] != L'-') return false;
    for (std::size_t i = 0; i < stamp_length; ++i)
        if (i != 8 && (name[i] < L'0' || name[i] > L'9')) return false;
    return is_guid_text(name.substr(stamp_length + 1));
}

std::wstring stamp_date_text(const std::wstring& name)
{
    const bool stamped = name.size() >= stamp_length && name[8] == L'-' && two_digits(name, 0) >= 0 &&
                         two_digits(name, 2) >= 0 && two_digits(name, 4) >= 0 && two_digits(name, 6) >= 0 &&
                         two_digits(name, 9) >= 0 && two_digits(name, 11) >= 0 && two_digits(name, 13) >= 0;
    if (!stamped) return name;
    return name.substr(0, 4) + L"-" + name.substr(4, 2) + L"-" + name.substr(6, 2) + L" " + name.substr(9, 2) + L":" +
           name.substr(11, 2) + L":" + name.substr(13, 2);
}

std::wstring backup_date_text(const std::wstring& backup_folder)
{
    const std::wstring name = last_component(backup_folder);
    if (name.size() < stamp_length + 1 || name[stamp_length] != L'-') return name;
    const std::wstring date = stamp_date_text(name.substr(0, stamp_length));
    return date.size() == stamp_length ? name : date;
}

std::wstring backup_contents_text(const BackupManifest& manifest)
{
    std::wstring text = messages::backup_of_editor + manifest.editor_folder;
    if (!manifest.project_folder.empty()) text += L"\n" + (messages::backup_of_project + manifest.project_folder);
    if (!manifest.package_copies.empty()) {
        std::wstring names;
        for (const PackageCopyRequest& copy : manifest.package_copies)
            names += (names.empty() ? L"" : L", ") + utf8_to_wide(copy.package_name);
        text += L"\n" + (messages::backup_package_copies + names);
    }
    return text;
}

void require_not_restored(Folders& folders, const std::wstring& backup_folder, const BackupManifest& manifest)
{
    const BackupLayout layout{backup_folder, {}};
    if (entry_kind(folders, layout.status()) != EntryKind::regular_file) return;
    const std::string status(as_text(read_file_bytes(folders, layout.status())));
    // a damaged status file cannot tell whether the backup was put back already
    if (!is_utf8(status)) throw_operation_error(messages::record_not_utf8 + display_path(layout.status()));
    if (status != std::string(status_restored) + "\n" && status != std::string(status_restored_changes_kept) + "\n")
        return;
    throw_operation_error(std::wstring(messages::already_restored) + L" " +
                          stamp_date_text(status_written_stamp(folders, layout)) + L"." + messages::backup_made_on +
                          L" " + backup_date_text(backup_folder) + L": " + backup_folder + L"\n" +
                          backup_contents_text(manifest));
}

bool is_installed_backup(Folders& folders, const std::wstring& backup_folder)
{
    const std::wstring status = BackupLayout{backup_folder, {}}.status();
    return entry_kind(folders, status) == EntryKind::regular_file &&
           as_text(read_file_bytes(folders, status)) == std::string(status_installed) + "\n";
}

bool has_damaged_status(Folders& folders, const std::wstring& backup_folder)
{
    const std::wstring status = BackupLayout{backup_folder, {}}.status();
    try {
        switch (entry_kind(folders, status)) {
        case EntryKind::missing: return false;
        case EntryKind::regular_file: break;
        default: return true;
        }
        const std::string text(as_text(read_file_bytes(folders, status)));
        for (const char* value : {status_installed, status_restored, status_restored_changes_kept, status_rolled_back,
                                  status_rollback_incomplete})
            if (text == std::string(value) + "\n") return false;
        return true;
    } catch (const std::exception&) {
        return true;
    }
}

std::vector<std::wstring> damaged_status_backups(Folders& folders, const std::wstring& root)
{
    const std::vector<std::wstring> passed_over = passed_over_backups(folders, root);
    std::vector<std::wstring> damaged;
    for (const std::wstring& name : backup_folder_names(folders, root)) {
        const std::wstring folder = append_path(root, name);
        if (std::find(passed_over.begin(), passed_over.end(), folder) == passed_over.end() &&
            has_damaged_status(folders, folder))
            damaged.push_back(folder);
    }
    std::sort(damaged.begin(), damaged.end());
    return damaged;
}

std::wstring newest_installed_backup(Folders& folders, const std::wstring& root)
{
    const std::vector<std::wstring> installed = installed_backups_newest_first(folders, root);
    if (installed.empty()) throw_operation_error(messages::no_installed_backup + root);
    return installed.front();
}

std::wstring backup_folder_to_restore(const std::wstring& path, const OperationContext& context)
{
    const std::wstring folder = canonical_absolute_path(path, context);
    Folders folders(context);
    if (holds_manifest(folders, folder)) return folder;
    if (_wcsicmp(last_component(folder).c_str(), backup_root_name) == 0) return newest_installed_backup(folders, folder);
    if (const std::optional<std::wstring> editor_folder = editor_folder_of(folders, folder))
        return newest_installed_backup(folders, backup_root(*editor_folder));
    return folder;
}

}  // namespace kelvane
