#include "backup/backup_folder.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>

#include "files/entries.h"
#include "files/security.h"
#include "files/trees.h"
#include "files/reading.h"
#include "files/replace.h"
#include "foundation/guid.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/operation_context.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// The volume and file identity of an existing folder; nothing when it cannot be opened.
std::optional<FileIdentity> folder_identity(Folders& folders, const std::wstring& folder)
{
    try {
        const OpenFolder opened = open_folder(folders, folder);
        if (opened) return identity_of(opened->handle, opened->path);
    } catch (const std::exception&) {
        // a folder that cannot be looked at has no identity to compare
    }
    return std::nullopt;
}

// The refusal of an untrusted backup: the folder, why, and what to do instead.
std::wstring untrusted_refusal(const std::wstring& backup_folder, const std::wstring& why)
{
    return messages::backup_untrusted + backup_folder + why + messages::backup_untrusted_remedy;
}

// The entry `name` of folder, opened to read who may change it, and why it is not trusted when that
// is anyone else than the administrators and this account.
struct CheckedEntry {
    Opened entry;
    std::optional<std::wstring> why;
};
CheckedEntry checked_entry(const Folder& folder, const std::wstring& name)
{
    HeldFileWait wait = no_wait();
    CheckedEntry checked{open_checked(folder, name, open_for::reading_security, wait, messages::cannot_read), {}};
    if (const std::optional<Distrust> distrust = distrust_of(checked.entry.handle, append_path(folder.path, name)))
        checked.why = (distrust->kind == Distrust::Kind::owner ? messages::backup_owned_by_other
                                                               : messages::backup_writable_by_others) +
                      distrust->accounts + L" — " + append_path(folder.display(), name);
    return checked;
}

}  // namespace

void secure_administrators_folder(Folders& folders, const std::wstring& root)
{
    const Place place = place_of(folders, root);
    if (!place.folder) throw_filesystem_error("create folder", root, ERROR_PATH_NOT_FOUND);
    const SecurityDescriptor security = administrators_only_security();
    const Tried<OpenFolder> created = try_create_child_folder(folders, *place.folder, place.name, false, security.get());
    if (created) {
        log_event(folders.context(), messages::log_permissions_set + display_path(root));
        return;
    }
    if (created.error != ERROR_ALREADY_EXISTS) throw_filesystem_error("create folder", root, created.error);
    HeldFileWait wait = no_wait();
    const Opened existing = open_checked(*place.folder, place.name, open_for::reading_security, wait, messages::cannot_read);
    if (!distrust_of(existing.handle, root)) return;
    const Tried<Opened> securing = try_open_checked(*place.folder, place.name, open_for::securing_folder, wait);
    if (!securing) throw_filesystem_error("secure folder", root, securing.error);
    make_administrators_only(securing.value.handle, root);
    log_event(folders.context(), messages::log_permissions_set + display_path(root));
}

void require_backup_folder_in_place(Folders& folders, const std::wstring& backup_folder,
                                    const std::wstring& editor_folder)
{
    const std::wstring expected = backup_root(editor_folder);
    require_plain_path(folders, expected);
    require_plain_path(folders, backup_folder);
    const std::optional<FileIdentity> place = folder_identity(folders, parent_path(backup_folder));
    if (!place || place != folder_identity(folders, expected))
        throw_operation_error(messages::backup_out_of_place + expected);
}

std::wstring time_stamp(const SYSTEMTIME& local)
{
    wchar_t stamp[32] = {};
    std::swprintf(stamp, 32, L"%04d%02d%02d-%02d%02d%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
                  local.wMinute, local.wSecond);
    return stamp;
}

std::wstring status_written_stamp(Folders& folders, const BackupLayout& layout)
{
    try {
        const std::wstring status = long_path(layout.status());
        const OpenFolder folder = open_folder(folders, parent_path(status));
        if (!folder) return {};
        HeldFileWait wait = no_wait();
        const Tried<Opened> file = try_open_checked(*folder, last_component(status), open_for::looking, wait);
        FILE_BASIC_INFO basic{};
        if (!file || !file.value.handle.calls().get_file_information(file.value.handle.get(), FileBasicInfo, &basic, sizeof basic))
            return {};
        FILETIME written{static_cast<DWORD>(basic.LastWriteTime.QuadPart),
                         static_cast<DWORD>(basic.LastWriteTime.QuadPart >> 32)};
        SYSTEMTIME utc{};
        SYSTEMTIME local{};
        if (!FileTimeToSystemTime(&written, &utc)) return {};
        if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
        return time_stamp(local);
    } catch (const std::exception&) {
        return {};
    }
}

std::wstring make_backup_folder(Folders& folders, const std::wstring& editor_folder)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::wstring name = time_stamp(now) + L"-" + new_guid_text(messages::backup_name_failed);
    const std::wstring root = backup_root(editor_folder);
    const std::wstring folder = append_path(root, name);
    require_plain_path(folders, folder);
    if (runs_elevated(folders.context())) secure_administrators_folder(folders, long_path(root));
    create_folders(folders, folder);
    return folder;
}

std::optional<std::wstring> backup_distrust(Folders& folders, const std::wstring& backup_folder)
{
    if (!runs_elevated(folders.context())) return std::nullopt;
    const std::wstring folder = long_path(backup_folder);
    const OpenFolder held = open_folder(folders, folder);
    if (!held) return std::nullopt;  // the manifest reader tells what is missing
    // the folder itself, through its parent: it must be the folder whose entries are read below
    const Place place = place_of(folders, folder);
    if (place.folder) {
        const CheckedEntry self = checked_entry(*place.folder, place.name);
        if (self.why) return untrusted_refusal(backup_folder, *self.why);
        if (!(identity_of(self.entry.handle, folder) == identity_of(held->handle, folder)))
            return untrusted_refusal(backup_folder, messages::backup_replaced_while_checked);
    }
    for (const FolderEntry& entry : list_folder(*held)) {
        if (const std::optional<std::wstring> why = checked_entry(*held, entry.name).why)
            return untrusted_refusal(backup_folder, *why);
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || _wcsicmp(entry.name.c_str(), saved_packages_name) != 0)
            continue;
        if (const OpenFolder packages = open_child_folder(folders, *held, entry.name))
            for (const FolderEntry& package : list_folder(*packages))
                if (const std::optional<std::wstring> why = checked_entry(*packages, package.name).why)
                    return untrusted_refusal(backup_folder, *why);
    }
    return std::nullopt;
}

void require_trusted_backup(Folders& folders, const std::wstring& backup_folder)
{
    if (const std::optional<std::wstring> refusal = backup_distrust(folders, backup_folder))
        throw_operation_error(*refusal);
}

bool is_secured_backup_root(Folders& folders, const std::wstring& root)
{
    if (!runs_elevated(folders.context())) return false;
    const std::wstring folder = long_path(root);
    const Place place = place_of(folders, folder);
    if (!place.folder) return false;
    HeldFileWait wait = no_wait();
    const Tried<Opened> opened = try_open_checked(*place.folder, place.name, open_for::reading_security, wait);
    return opened && !distrust_of(opened.value.handle, folder);
}

void remove_unfinished_backup_folder(Folders& folders, const std::wstring& backup_folder)
{
    const std::wstring folder = long_path(backup_folder);
    const OpenFolder held = open_folder(folders, folder);
    if (!held) return;
    for (const FolderEntry& entry : list_folder(*held)) {
        if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
        const std::wstring path = append_path(folder, entry.name);
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            remove_unfinished_backup_folder(folders, path);
            continue;
        }
        HeldFileWait wait(folders.context());
        delete_file(folders, path, wait);
    }
    delete_folder_if_empty(folders, folder);
}

namespace {

constexpr char project_note_magic[] = "KELVANE-PROJECT-1";

bool is_noted_package_name(const std::string& name)
{
    return !name.empty() && name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

// Whether the project's record of the backup is a folder that holds nothing and is trusted as a
// backup is: the record that the run made before its first package copy, and nothing since. Nothing
// when there is none.
std::optional<bool> holds_empty_record(Folders& folders, const std::wstring& record)
{
    try {
        require_plain_path(folders, record);
        if (entry_kind(folders, record) == EntryKind::missing) return std::nullopt;
        if (entry_kind(folders, record) != EntryKind::directory) return false;
        bool empty = false;
        if (const OpenFolder held = open_folder(folders, long_path(record))) empty = list_folder(*held).empty();
        return empty && !backup_distrust(folders, record);
    } catch (const std::exception&) {
        return false;  // what cannot be looked at is not proven to be the run's
    }
}

// Whether the project's KelvaneBackups holds nothing but what create_project_backup_root writes into
// it, the .gitignore ("*\n"), once its interrupted writes are removed.
bool holds_only_the_ignore_file(Folders& folders, const std::wstring& root)
{
    try {
        require_plain_path(folders, root);
        if (entry_kind(folders, root) != EntryKind::directory) return false;
        const std::wstring ignore = append_path(root, project_backups_ignore_name);
        remove_interrupted_writes(folders, ignore);
        std::vector<FolderEntry> entries;
        if (const OpenFolder held = open_folder(folders, long_path(root))) entries = list_folder(*held);
        if (entries.empty()) return true;
        return entries.size() == 1 && _wcsicmp(entries[0].name.c_str(), project_backups_ignore_name) == 0 &&
               entry_kind(folders, ignore) == EntryKind::regular_file && read_file_bytes(folders, ignore) == Bytes{'*', '\n'};
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void write_project_note(Folders& folders, const BackupLayout& layout, const ProjectNote& note)
{
    std::string text = std::string(project_note_magic) + "\n" + wide_to_utf8(note.project_folder) + "\n" +
                       (note.new_project_root ? "root=new\n" : "root=found\n");
    for (const std::string& name : note.package_names) text += name + "\n";
    replace_file_verified(folders, layout.project_note(), text);
}

std::optional<ProjectNote> read_project_note(Folders& folders, const std::wstring& backup_folder)
{
    try {
        const BackupLayout layout{backup_folder, {}};
        if (entry_kind(folders, layout.project_note()) != EntryKind::regular_file) return std::nullopt;
        const Bytes bytes = read_file_bytes(folders, layout.project_note());
        const std::string text(bytes.begin(), bytes.end());
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) return std::nullopt;
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (lines.size() < 3 || lines[0] != project_note_magic || (lines[2] != "root=new" && lines[2] != "root=found"))
            return std::nullopt;
        ProjectNote note;
        note.project_folder = utf8_to_wide(lines[1]);
        if (note.project_folder.empty() || canonical_absolute_path(note.project_folder) != note.project_folder)
            return std::nullopt;
        note.new_project_root = lines[2] == "root=new";
        for (std::size_t i = 3; i < lines.size(); ++i) {
            if (!is_noted_package_name(lines[i])) return std::nullopt;
            note.package_names.push_back(lines[i]);
        }
        return note;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::wstring> remove_unfinished_project_part(Folders& folders, const std::wstring& backup_folder,
                                                         const ProjectNote& note)
{
    std::vector<std::wstring> removed;
    const BackupLayout layout{backup_folder, note.project_folder};
    const std::wstring record = layout.project_record();
    const std::optional<bool> empty_record = holds_empty_record(folders, record);
    if (empty_record == false) return removed;
    if (empty_record) {
        for (const std::string& name : note.package_names)
            remove_unfinished_backup_folder(folders, layout.prepared_package(utf8_to_wide(name)));
        const std::wstring packages = layout.project_backups();
        if (entry_kind(folders, packages) == EntryKind::directory) {
            delete_folder_if_empty(folders, parent_path(layout.prepared_package(L"-")));
            if (delete_folder_if_empty(folders, packages)) removed.push_back(packages);
        }
        if (!delete_folder_if_empty(folders, record)) return removed;
        removed.push_back(record);
    }
    const std::wstring root = project_backup_root(note.project_folder);
    if (!note.new_project_root || !holds_only_the_ignore_file(folders, root)) return removed;
    const std::wstring ignore = append_path(root, project_backups_ignore_name);
    if (entry_kind(folders, ignore) != EntryKind::missing) {
        HeldFileWait wait(folders.context());
        delete_file(folders, ignore, wait);
    }
    if (delete_folder_if_empty(folders, root)) removed.push_back(root);
    return removed;
}

PreparedCopies remove_prepared_copies(Folders& operation_folders, const BackupManifest& manifest,
                                      const BackupLayout& layout)
{
    PreparedCopies copies;
    if (manifest.package_copies.empty() || manifest.project_folder.empty()) return copies;
    // A folder goes only while nothing inside it is held without FILE_SHARE_DELETE, as the set of an
    // operation holds what it opened: the package folder of the backup is let go by that set, and
    // what is in it reached through a set of its own.
    operation_folders.release(long_path(layout.project_backups()));
    Folders folders(operation_folders.context());
    const std::wstring preparation = parent_path(layout.prepared_package(L"-"));
    try {
        require_plain_path(folders, preparation);
        if (entry_kind(folders, preparation) != EntryKind::directory) return copies;
    } catch (const std::exception&) {
        return copies;  // a link on the way: nothing there is reached
    }
    for (const PackageCopyRequest& copy : manifest.package_copies) {
        const std::wstring prepared = layout.prepared_package(utf8_to_wide(copy.package_name));
        try {
            if (entry_kind(folders, prepared) == EntryKind::missing) continue;
            if (entry_kind(folders, prepared) == EntryKind::directory &&
                tree_digest(folders, prepared) == copy.translated_tree_digest) {
                remove_unfinished_backup_folder(folders, prepared);
                if (entry_kind(folders, prepared) == EntryKind::missing) {
                    copies.removed.push_back(prepared);
                    continue;
                }
            }
        } catch (const std::exception&) {
            // what cannot be read or removed is not proven gone: it is left and named
        }
        copies.left.push_back(prepared);
    }
    try {
        if (!copies.removed.empty() && delete_folder_if_empty(folders, preparation)) {
            copies.removed.push_back(preparation);
            if (delete_folder_if_empty(folders, layout.project_backups())) copies.removed.push_back(layout.project_backups());
        }
    } catch (const std::exception&) {
        // an empty folder that cannot be removed now stays
    }
    return copies;
}

void write_status(Folders& folders, const BackupLayout& layout, const char* value)
{
    replace_file_verified(folders, layout.status(), std::string(value) + "\n");
}

void make_project_record(Folders& folders, const BackupLayout& layout)
{
    create_project_backup_root(folders, layout.project_folder);
    const std::wstring record = layout.project_record();
    require_plain_path(folders, record);
    if (!runs_elevated(folders.context())) {
        create_folders(folders, record);
        return;
    }
    const Place place = place_of(folders, long_path(record));
    if (!place.folder) throw_filesystem_error("create folder", record, ERROR_PATH_NOT_FOUND);
    const SecurityDescriptor security = administrators_only_security();
    const Tried<OpenFolder> created = try_create_child_folder(folders, *place.folder, place.name, false, security.get());
    if (!created) throw_filesystem_error("create folder", record, created.error);
}

void create_project_backup_root(Folders& folders, const std::wstring& project_folder)
{
    const std::wstring root = project_backup_root(project_folder);
    if (entry_kind(folders, root) != EntryKind::missing) return;
    create_folders(folders, root);
    replace_file_verified(folders, append_path(root, project_backups_ignore_name), std::string_view("*\n"));
}

}  // namespace kelvane
