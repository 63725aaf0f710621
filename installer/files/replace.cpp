#include "files/replace.h"

#include <windows.h>

#include <functional>

#include "files/entries.h"
#include "files/reading.h"
#include "foundation/digest.h"
#include "foundation/guid.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace kelvane {

namespace {

constexpr wchar_t temporary_infix[] = L".new-";

// The attributes a replaced file keeps; the new file is created with the last two.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD created_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Sets or clears the read-only bit of the file `name` in folder, its other attributes kept. The
// bit is changed through the handle that was checked as it was opened: the target itself, no link
// and one name only, since the attributes of a file belong to all its names. A target that became
// something else since the replace looked at it is refused with the checked open's message.
void set_read_only(const Folder& folder, const std::wstring& name, const std::wstring& long_form, bool read_only)
{
    HeldFileWait wait = no_wait();
    const Opened target = open_checked(folder, name, open_for::changing_attributes, wait, messages::replace_failed);
    const DWORD attributes = target.facts.attributes;
    const DWORD changed = read_only ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    const unsigned long error = try_set_entry_attributes(target.handle, changed);
    if (error != ERROR_SUCCESS) throw_operation_error(messages::replace_failed + display_path(long_form), error);
}

// Removes the temporary file of a write that failed before its rename: through the handle that
// wrote it, and where that leaves it in place (the deletion refused, or carried out by a name that
// no longer leads there), by its name in the held folder once more, so that no failed write leaves
// it behind. A file that cannot be removed either way stays, as nothing else can be done with it.
void remove_temporary(FileHandle& file, const Folder& folder, const std::wstring& temporary)
{
    try_delete_entry(file);
    file.reset();
    HeldFileWait wait = no_wait();
    const Tried<Opened> left = try_open_checked(folder, temporary, open_for::removing_leftover, wait);
    if (left) try_delete_entry(left.value.handle);
}

// Writes the content of a verified write into the new file and gives the digest the target must
// have; throws what a failed write or read throws.
using ContentWriter = std::function<std::string(const FileHandle& file, const std::wstring& long_form)>;

void write_verified(Folders& folders, const std::wstring& target, const ContentWriter& write_content)
{
    const std::wstring long_form = long_path(target);
    // the folders are checked (and made) on the way; the target itself must be no link either, and
    // have one name only: its other names would keep the old content
    const OpenFolder folder = create_folders(folders, parent_path(long_form));
    const std::wstring name = last_component(long_form);
    const DWORD kept =
        plain_entry_attributes(*folder, name, long_form, open_for::looking_single_link).value_or(0) & kept_attributes;
    const std::wstring temporary = name + temporary_infix + new_guid_text(messages::temporary_file_failed);
    const bool read_only = (kept & FILE_ATTRIBUTE_READONLY) != 0;

    HeldFileWait no_retry = no_wait();
    Tried<Opened> created = try_open_checked(
        *folder, temporary,
        with_attributes(open_for::writing_new,
                        (kept & created_attributes) != 0 ? kept & created_attributes : FILE_ATTRIBUTE_NORMAL),
        no_retry);
    if (!created) throw_operation_error(messages::no_write_access + display_path(long_form), created.error);
    FileHandle file = std::move(created.value.handle);
    const FileSystemCalls& calls = file.calls();
    std::string expected;
    // Until the rename the temporary file is ours to remove again, whatever fails.
    try {
        expected = write_content(file, long_form);
        if (!calls.flush_file_buffers(file.get())) throw_operation_error(messages::write_error + display_path(long_form));
        // Windows replaces no read-only file: the bit comes off just before the rename, onto the new file after it.
        if (read_only) set_read_only(*folder, name, long_form, false);
        // nor a file that is still open: the last write's handle may be closing yet
        wait_for_deferred();
        HeldFileWait wait(folders.context());
        const unsigned long error = retry_while_held(
            wait, [&] { return try_rename_entry(file, *folder, name, true); },
            [&](unsigned long failure) { return denial_is_held(failure, *folder, name); }, long_form);
        if (error != ERROR_SUCCESS) {
            if (read_only) {
                try {
                    set_read_only(*folder, name, long_form, true);
                } catch (const std::exception&) {
                    // the target is no longer what was checked: it is left as it is
                }
            }
            throw_operation_error(messages::replace_failed + display_path(long_form) + held_file_advice(wait, error));
        }
    } catch (...) {
        remove_temporary(file, *folder, temporary);
        throw;
    }
    if (read_only && try_set_entry_attributes(file, file_facts(file, long_form).attributes |
                                                              FILE_ATTRIBUTE_READONLY) != ERROR_SUCCESS)
        throw_operation_error(messages::write_error + display_path(long_form));
    close_written_file(std::move(file));
    if (expected != file_digest(folders, long_form))
        throw_operation_error(messages::digest_mismatch + display_path(long_form));
}

// Writes `size` bytes into the new file of a verified write.
void write_all(const FileHandle& file, const void* bytes, std::size_t size, const std::wstring& long_form)
{
    DWORD written = 0;
    if (!file.calls().write_file(file.get(), bytes, static_cast<DWORD>(size), &written, nullptr) || written != size)
        throw_operation_error(messages::write_error + display_path(long_form));
}

}  // namespace

void replace_file_verified(Folders& folders, const std::wstring& target, std::string_view content)
{
    write_verified(folders, target, [&](const FileHandle& file, const std::wstring& long_form) {
        write_all(file, content.data(), content.size(), long_form);
        return sha256_hex(content);
    });
}

void replace_file_verified(Folders& folders, const std::wstring& target, const Bytes& content)
{
    replace_file_verified(folders, target, as_text(content));
}

void replace_file_verified(Folders& folders, const std::wstring& target, std::string_view content,
                           const ExpectedDigest& expected)
{
    write_verified(folders, target, [&](const FileHandle& file, const std::wstring& long_form) {
        std::string digest = sha256_hex(content);
        if (digest != expected.digest) throw_operation_error(expected.wrong);
        write_all(file, content.data(), content.size(), long_form);
        return digest;
    });
}

void replace_file_verified(Folders& folders, const std::wstring& target, const FileSource& source)
{
    write_verified(folders, target, [&](const FileHandle& file, const std::wstring& long_form) {
        Sha256Hasher hasher;
        bool written = false;
        const ContentRun run = [&](const std::uint8_t* bytes, std::size_t size) {
            hasher.add(bytes, size);
            write_all(file, bytes, size, long_form);
            written = true;
        };
        if (source.single_link)
            read_single_link_file_runs(folders, source.path, run);
        else
            read_file_runs(folders, source.path, run);
        // an empty file is written as empty content is
        static const std::uint8_t nothing = 0;
        if (!written) write_all(file, &nothing, 0, long_form);
        std::string digest = hasher.finish();
        if (!source.digest.empty() && digest != source.digest)
            throw_operation_error(source.changed + display_path(long_path(source.path)));
        return digest;
    });
}

void append_to_file(Folders& folders, const std::wstring& target, std::string_view content)
{
    const std::wstring long_form = long_path(target);
    const OpenFolder folder = create_folders(folders, parent_path(long_form));
    HeldFileWait wait(folders.context());
    const Opened file = open_checked(*folder, last_component(long_form), open_for::appending, wait,
                                     messages::no_write_access);
    DWORD written = 0;
    if (!file.handle.calls().write_file(file.handle.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                                        nullptr) ||
        written != content.size() || !file.handle.calls().flush_file_buffers(file.handle.get()))
        throw_operation_error(messages::write_error + display_path(long_form));
}

void remove_interrupted_writes(Folders& folders, const std::wstring& target)
{
    const std::wstring long_form = long_path(target);
    require_plain_path(folders, long_form);
    const OpenFolder folder = open_folder(folders, parent_path(long_form));
    if (!folder) return;
    const std::wstring prefix = last_component(long_form) + temporary_infix;
    for (const FolderEntry& entry : list_folder(*folder)) {
        if ((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        if (entry.name.size() != prefix.size() + 38 || entry.name.compare(0, prefix.size(), prefix) != 0 ||
            !is_guid_text(entry.name.substr(prefix.size())))
            continue;
        HeldFileWait wait = no_wait();
        const Tried<Opened> file = try_open_checked(*folder, entry.name, open_for::removing_leftover, wait);
        if (file) try_delete_entry(file.value.handle);
    }
}

}  // namespace kelvane
