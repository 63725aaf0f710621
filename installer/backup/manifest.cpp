// The manifest of a backup read back and checked against the editor, the project, the package list
// and the backup folder.
#include "backup/manifest.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "backup/backup_folder.h"
#include "files/entries.h"
#include "files/reading.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "packages/project_packages.h"
#include "record/backup_layout.h"
#include "unity/editor.h"
#include "unity/project.h"

namespace kelvane {

namespace {

[[noreturn]] void refuse(const wchar_t* message) { throw_operation_error(message); }

// Bounds of a backup's lists, whatever package list and payload the running build carries: no
// installation comes near them (the supported packages hold some 21,000 files in all, each a file
// entry at most, beside a few payload files), and they keep a damaged count from holding the reader.
constexpr std::size_t max_backup_entries = 65536;
constexpr std::size_t max_package_copies = 256;

// A package name as Unity writes them: lower-case letters, digits, dots, hyphens and underscores,
// not beginning with a dot.
bool is_package_name(std::string_view name)
{
    if (name.empty() || name.size() > 214 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    });
}

// One name inside a package folder that Windows keeps as it is written: not empty, not "." or "..",
// none of the characters Windows refuses, no control character, no trailing dot or space.
bool is_plain_file_name(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
    });
}

// "<package>/<relative path with slashes>" naming a file inside a package folder, by its form alone.
bool is_package_file_path(std::string_view path)
{
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos || !is_package_name(path.substr(0, slash))) return false;
    std::string_view rest = path.substr(slash + 1);
    for (;;) {
        const std::size_t next = rest.find('/');
        if (!is_plain_file_name(rest.substr(0, next))) return false;
        if (next == std::string_view::npos) return true;
        rest.remove_prefix(next + 1);
    }
}

// A target of version 6 by its form: names that Windows keeps as written, joined by single
// backslashes, none of them "." or "..", and not inside the folder that holds the backups.
bool is_relative_target(const std::wstring& relative)
{
    std::string rest;
    try {
        rest = wide_to_utf8(relative);
    } catch (const std::exception&) {
        return false;
    }
    const std::size_t first = rest.find('\\');
    if (_stricmp(rest.substr(0, first).c_str(), "KelvaneBackups") == 0) return false;
    for (;;) {
        const std::size_t next = rest.find('\\');
        if (!is_plain_file_name(rest.substr(0, next))) return false;
        if (next == std::string::npos) return true;
        rest.erase(0, next + 1);
    }
}

bool names_package(const std::vector<PackageVersion>& packages, std::string_view name)
{
    return std::any_of(packages.begin(), packages.end(), [&](const PackageVersion& p) { return p.name == name; });
}

// A record of the text checked by `check`: a malformed record fails before its checks when nothing
// of it was read, after them otherwise.
template <typename Record, typename Check>
auto checked_record(const Outcome<Record>& record, const Check& check)
{
    if (!record.value) record.raise();
    auto result = check(*record.value);
    record.raise();
    return result;
}

// A package file entry: a file inside a package, by its form, inside a package that the backup
// names (version 5; when the text breaks off before that list, the entry is refused where the
// text breaks off), not named before.
void check_package_file(const ManifestText& parsed, const BackupEntry& entry, std::set<std::string>& seen)
{
    if (!is_package_file_path(entry.package_path) || !seen.insert(entry.package_path).second)
        refuse(messages::unknown_or_repeated_package_file);
    const std::string package = entry.package_path.substr(0, entry.package_path.find('/'));
    if (parsed.packages_read && !names_package(parsed.packages, package))
        refuse(messages::unknown_or_repeated_package_file);
}

// What reading a saved copy found: its digest and its size.
struct SavedCopyRead {
    std::string digest;
    std::uint64_t size = 0;
};

// The target of an entry as a file that no other entry names: its base folder and its path,
// compared as Windows compares names.
std::string target_key(const Target& target)
{
    std::wstring relative = target.relative;
    if (!relative.empty()) CharUpperBuffW(relative.data(), static_cast<DWORD>(relative.size()));
    return std::to_string(static_cast<int>(target.base)) + "|" + wide_to_utf8(relative);
}

// The entry i of a parsed manifest checked by its form, on the disk and against its saved copy; a
// file recorded as absent has none. The fixed files of versions 1 to 5 stand where those builds
// wrote them; every other entry names its target: a package file inside a package that the backup
// names, or (version 6) a file of the editor, the Unity installation or the recorded project.
BackupEntry checked_entry(Folders& folders, const RecordedEntry& recorded, std::size_t i, const ManifestText& parsed,
                          const BackupManifest& manifest, const BackupLayout& layout, Outcome<SavedCopyRead>& saved_copy,
                          std::set<std::string>& seen, ManifestReading reading)
{
    if (reading == ManifestReading::project_part && recorded.target.base != TargetBase::project_folder)
        refuse(messages::backup_file_list_damaged);
    BackupEntry entry;
    entry.target = recorded.target;
    entry.existed = recorded.existed;
    entry.saved_digest = recorded.saved_digest;
    entry.installed_digest = recorded.installed_digest;
    entry.package_path = recorded.package_path;
    if (i >= fixed_files_recorded(parsed)) {
        if (parsed.version >= 6 && !is_relative_target(entry.target.relative)) refuse(messages::backup_path_damaged);
        if (entry.target.base == TargetBase::project_folder && manifest.project_folder.empty())
            refuse(messages::backup_file_list_damaged);
        if (!entry.package_path.empty() || parsed.version < 6)
            check_package_file(parsed, entry, seen);
        else if (!seen.insert(target_key(entry.target)).second)
            refuse(messages::backup_file_list_damaged);
    }
    entry.target_path = target_path_in(manifest, entry.target);
    require_plain_path(folders, entry.target_path);
    if (entry.existed) {
        if (saved_copy.get().digest != entry.saved_digest) refuse(messages::saved_copy_damaged);
        entry.saved_copy = layout.saved_copy(i);
        entry.saved_size = saved_copy.get().size;
    } else if (path_exists(folders, layout.saved_copy(i))) {
        refuse(messages::absent_mark_damaged);
    }
    return entry;
}

// The editor and project of a parsed manifest, validated as they are now. For a removal, an editor
// of another version is taken as it is, and a project that is no longer there (for the recorded or
// the current version) is kept as recorded.
// The Editor folder beside the KelvaneBackups folder that holds a backup, when it is there: a
// record's targets lie in the Unity installation that holds it, wherever that was when it was made.
std::optional<std::wstring> editor_beside(Folders& folders, const std::wstring& backup_folder)
{
    const std::wstring root = parent_path(backup_folder);
    if (_wcsicmp(last_component(root).c_str(), backup_root_name) != 0) return std::nullopt;
    const std::wstring editor = append_path(parent_path(root), L"Editor");
    if (entry_kind(folders, editor) != EntryKind::directory) return std::nullopt;
    return editor;
}

// The editor folder whose files a backup undoes: the one beside the backup's KelvaneBackups folder.
// A version 1 to 5 backup names the folder it was made in, and is taken there while that folder is
// there (a backup elsewhere is refused by its place); once it is gone (the Unity installation was
// moved), beside the backup too.
std::wstring editor_folder_of(Folders& folders, const ManifestText& parsed, const std::wstring& backup_folder)
{
    const std::optional<std::wstring> beside = editor_beside(folders, backup_folder);
    if (!beside) return parsed.editor_folder;
    if (parsed.version < 6 && entry_kind(folders, parsed.editor_folder) != EntryKind::missing) return parsed.editor_folder;
    return *beside;
}

BackupManifest checked_folders(Folders& folders, const ManifestText& parsed, const std::wstring& backup_folder,
                               ManifestReading reading, bool& project_found)
{
    const bool removal = reading == ManifestReading::removal;
    BackupManifest manifest;
    manifest.allow_other_version = parsed.allow_other_version;
    manifest.editor_version = parsed.editor_version;
    project_found = true;
    if (reading == ManifestReading::project_part) {
        // the project is the one whose KelvaneBackups holds the record, wherever it lies now
        if (parsed.project_text.empty() || parsed.version < 6) refuse(messages::manifest_damaged);
        manifest.editor_folder = parsed.editor_folder;
        manifest.project_folder =
            validate_project_folder(folders, parent_path(parent_path(backup_folder)), manifest.editor_version).project_folder;
        return manifest;
    }
    // The validation reads the current version of Unity.exe.
    const EditorInstall editor = validate_editor_folder(folders, editor_folder_of(folders, parsed, backup_folder),
                                                        manifest.allow_other_version || removal);
    manifest.editor_folder = editor.editor_folder;
    const std::wstring& current_version = editor.editor_version;
    if (parsed.version == 1) manifest.editor_version = current_version;
    if (manifest.editor_version != current_version && !removal) refuse(messages::editor_version_changed);
    project_found = true;
    if (parsed.project_text.empty()) return manifest;
    const std::wstring recorded = recorded_folder(parsed.project_text);
    try {
        manifest.project_folder = validate_project_folder(folders, recorded, manifest.editor_version).project_folder;
        return manifest;
    } catch (const OperationError&) {
        if (!removal) throw;
    }
    try {
        manifest.project_folder = validate_project_folder(folders, recorded, current_version).project_folder;
    } catch (const OperationError&) {
        manifest.project_folder = canonical_absolute_path(recorded, folders.context());
        project_found = false;
    }
    return manifest;
}

// The saved package of a copy that a backup by an earlier build saved (its source recorded empty);
// empty for a copy made from where it stays, and in the project's record, which keeps none.
std::wstring saved_package_folder(const BackupLayout& layout, const std::string& package_name, const Target& source,
                                  ManifestReading reading)
{
    if (!source.relative.empty() || reading == ManifestReading::project_part) return {};
    return layout.saved_package(utf8_to_wide(package_name));
}

// A saved package read a moment ago (its tree digest, or the walk's failure) judged against its record.
void require_saved_package(const std::string& package_name, const std::string& recorded_digest,
                           const Outcome<std::string>& digest)
{
    digest.raise();
    if (*digest.value != recorded_digest) throw_operation_error(messages::saved_package_changed + utf8_to_wide(package_name));
}

// A parsed manifest checked against the editor, the project and the backup folder, in the order of
// its fields; the first refusal ends it. The saved packages are read where their copies are checked,
// or left to the caller (SavedPackages::after_lock).
ReadManifest check_manifest(Folders& folders, const ManifestText& parsed, const BackupLayout& layout,
                            ManifestReading reading, SavedPackages saved)
{
    ReadManifest read;
    read.manifest = checked_folders(folders, parsed, layout.folder, reading, read.project_found);
    BackupManifest& manifest = read.manifest;
    manifest.made_by = parsed.made_by;
    manifest.sequence = parsed.sequence;
    manifest.packages = parsed.packages;
    const std::size_t fixed_count = fixed_files_recorded(parsed);
    if (parsed.version < 6 && (parsed.entry_count < fixed_count ||
                               (manifest.project_folder.empty() && parsed.entry_count > fixed_count)))
        refuse(messages::backup_file_list_damaged);
    if (parsed.entry_count > max_backup_entries) refuse(messages::too_many_backup_entries);
    std::set<std::string> package_names;
    for (const PackageVersion& package : parsed.packages)
        if (!is_package_name(package.name) || !package_names.insert(package.name).second)
            refuse(messages::manifest_damaged);

    std::set<std::string> seen;

    // The saved copies are digested on the pool (read in runs; a restore reads each again as it
    // puts it back), or only sized; a failure counts where the entry's check meets it.
    std::vector<Outcome<SavedCopyRead>> saved_copies = outcomes_of<SavedCopyRead>(parsed.entries.size(), [&](std::size_t i) {
        const std::optional<RecordedEntry>& entry = parsed.entries[i].value;
        SavedCopyRead read;
        if (!entry || !entry->existed) return read;
        if (saved == SavedPackages::sizes) {
            read.size = readable_file_size(folders, layout.saved_copy(i));
            read.digest = entry->saved_digest;
        } else {
            read.digest = file_digest(folders, layout.saved_copy(i), &read.size);
        }
        return read;
    });
    for (std::size_t i = 0; i < parsed.entry_count; ++i)
        manifest.entries.push_back(checked_record(parsed.entries[i], [&](const RecordedEntry& recorded) {
            return checked_entry(folders, recorded, i, parsed, manifest, layout, saved_copies[i], seen, reading);
        }));

    if (parsed.version >= 4) {
        const std::size_t copy_count = checked_record(parsed.copy_count, [](std::size_t count) { return count; });
        if (copy_count != 0 && (copy_count > max_package_copies || manifest.project_folder.empty()))
            refuse(messages::package_copy_list_damaged);
        // the saved packages of the backups that saved them are digested side by side; each result
        // counts where its copy is checked
        std::vector<std::wstring> saved_folders(parsed.copies.size());
        for (std::size_t c = 0; c < parsed.copies.size(); ++c) {
            const std::optional<RecordedCopy>& copy = parsed.copies[c].value;
            if (copy && is_package_name(copy->package_name) && saved == SavedPackages::read)
                saved_folders[c] = saved_package_folder(layout, copy->package_name, copy->source, reading);
        }
        const std::vector<Outcome<std::string>> saved_packages = tree_digests(folders, saved_folders);
        for (std::size_t c = 0; c < copy_count; ++c)
            manifest.package_copies.push_back(checked_record(parsed.copies[c], [&](const RecordedCopy& recorded) {
                if (!is_package_name(recorded.package_name) ||
                    (parsed.packages_read && !names_package(parsed.packages, recorded.package_name)))
                    refuse(messages::unknown_package_copy);
                if (!recorded.source.relative.empty() && !is_relative_target(recorded.source.relative))
                    refuse(messages::unknown_package_copy);
                if (!saved_folders[c].empty())
                    require_saved_package(recorded.package_name, recorded.source_tree_digest, saved_packages[c]);
                return PackageCopyRequest{recorded.package_name, recorded.source_tree_digest,
                                          recorded.translated_tree_digest, recorded.source, {}, {}};
            }));
    }
    parsed.rest.raise();
    return read;
}

}  // namespace

ReadManifest read_manifest(Folders& folders, const std::wstring& backup_folder, ManifestReading reading,
                           SavedPackages saved)
{
    const BackupLayout layout{canonical_absolute_path(backup_folder, folders.context()), {}};
    // a folder without a manifest is no backup, whoever owns it
    if (entry_kind(folders, layout.manifest()) == EntryKind::missing)
        throw_operation_error(messages::not_a_backup_folder + display_path(layout.folder));
    require_trusted_backup(folders, layout.folder);
    const Bytes content = read_file_bytes(folders, layout.manifest());
    if (!is_utf8(as_text(content))) throw_operation_error(messages::record_not_utf8 + display_path(layout.manifest()));
    return check_manifest(folders, parse_manifest(as_text(content)), layout, reading, saved);
}

TreesJudgedFirst saved_packages_check(const BackupManifest& manifest, const BackupLayout& layout,
                                      ManifestReading reading)
{
    TreesJudgedFirst check;
    for (const PackageCopyRequest& copy : manifest.package_copies)
        check.roots.push_back(saved_package_folder(layout, copy.package_name, copy.source, reading));
    check.judge = [&manifest, roots = check.roots](const std::vector<Outcome<std::string>>& digests) {
        for (std::size_t c = 0; c < roots.size(); ++c)
            if (!roots[c].empty())
                require_saved_package(manifest.package_copies[c].package_name,
                                      manifest.package_copies[c].source_tree_digest, digests[c]);
    };
    return check;
}

BackupManifest read_manifest(Folders& folders, const std::wstring& backup_folder)
{
    return read_manifest(folders, backup_folder, ManifestReading::restore).manifest;
}

}  // namespace kelvane
