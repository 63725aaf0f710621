#include "foundation/replace.h"

#include <windows.h>
#include <objbase.h>

#include <optional>

#include "foundation/folders.h"
#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/retry.h"
#include "foundation/system_calls.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace kelvane {

std::wstring new_guid_text(const std::wstring& failure_message)
{
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) throw_operation_error(failure_message);
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, 40) == 0) throw_operation_error(failure_message);
    return text;
}

bool is_guid_text(const std::wstring& text)
{
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const wchar_t c = text[i];
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
    }
    return true;
}

namespace {

constexpr wchar_t temporary_infix[] = L".new-";

// The attributes a replaced file keeps; the new file is created with the last two.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD created_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Sets or clears the read-only bit of the file `name` in folder, its other attributes kept.
bool set_read_only(const OpenFolder& folder, const std::wstring& name, bool read_only)
{
    DWORD error = ERROR_SUCCESS;
    const FileHandle target = open_in_folder(folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                             FILE_NON_DIRECTORY_FILE, 0, error);
    if (!target) return false;
    const DWORD attributes = file_facts(target.get(), append_path(folder.path, name)).attributes;
    const DWORD changed = read_only ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands for "no attribute" (0 would leave them unchanged)
    return set_entry_attributes(target.get(), changed == 0 ? FILE_ATTRIBUTE_NORMAL : changed) == ERROR_SUCCESS;
}

void replace_file_verified(const std::wstring& target, const std::uint8_t* data, size_t size)
{
    const std::wstring long_form = long_path(target);
    // the folders are checked (and made) on the way; the target itself must be no link either
    const OpenFolder folder = create_folders(parent_path(long_form));
    const std::wstring name = last_component(long_form);
    const DWORD kept = plain_entry_attributes(folder, name, long_form).value_or(0) & kept_attributes;
    const std::wstring temporary = name + temporary_infix + new_guid_text(messages::temporary_file_failed);
    const bool read_only = (kept & FILE_ATTRIBUTE_READONLY) != 0;

    const FileSystemCalls& calls = file_system_calls();
    DWORD error = ERROR_SUCCESS;
    // Nobody else may write the file; reading it, and replacing it once it is in place, others may
    // while the handle waits to be closed.
    FileHandle file = open_in_folder(folder, temporary, GENERIC_WRITE | DELETE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_CREATE, FILE_NON_DIRECTORY_FILE,
                                     (kept & created_attributes) != 0 ? kept & created_attributes : FILE_ATTRIBUTE_NORMAL,
                                     error);
    if (!file) throw_operation_error(messages::no_write_access + long_form);
    // Until the rename the temporary file is ours to remove again.
    const auto fail = [&](const wchar_t* message, const std::wstring& advice = {}) {
        delete_entry(file.get());
        throw_operation_error(message + long_form + advice);
    };
    DWORD written = 0;
    if (!calls.write_file(file.get(), data, static_cast<DWORD>(size), &written, nullptr) || written != size)
        fail(messages::write_error);
    if (!calls.flush_file_buffers(file.get())) fail(messages::write_error);
    // Windows replaces no read-only file: the bit comes off just before the rename, onto the new file after it.
    if (read_only && !set_read_only(folder, name, false)) fail(messages::replace_failed);
    // nor a file that is still open: the last write's handle may be closing yet
    wait_for_closes();
    HeldFileWait wait;
    while ((error = rename_entry(file.get(), folder, name, true)) != ERROR_SUCCESS && wait.again(error, folder, name)) {
    }
    if (error != ERROR_SUCCESS) {
        if (read_only) set_read_only(folder, name, true);
        fail(messages::replace_failed, held_file_advice(wait, error));
    }
    if (read_only &&
        set_entry_attributes(file.get(), file_facts(file.get(), long_form).attributes | FILE_ATTRIBUTE_READONLY) !=
            ERROR_SUCCESS)
        throw_operation_error(messages::write_error + long_form);
    close_written_file(std::move(file));
    Sha256Hasher expected;
    expected.add(data, size);
    if (expected.finish() != sha256_hex(read_file_bytes(long_form)))
        throw_operation_error(messages::digest_mismatch + long_form);
}

}  // namespace

void remove_interrupted_writes(const std::wstring& target)
{
    const std::wstring long_form = long_path(target);
    require_plain_path(long_form);
    const std::optional<OpenFolder> folder = open_folder(parent_path(long_form));
    if (!folder) return;
    const std::wstring prefix = last_component(long_form) + temporary_infix;
    for (const FolderEntry& entry : list_folder(*folder, "directory_iterator")) {
        if ((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        if (entry.name.size() != prefix.size() + 38 || entry.name.compare(0, prefix.size(), prefix) != 0 ||
            !is_guid_text(entry.name.substr(prefix.size())))
            continue;
        DWORD error = ERROR_SUCCESS;
        const FileHandle file =
            open_in_folder(*folder, entry.name, DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0, error);
        if (file) delete_entry(file.get());
    }
}

void replace_file_verified(const std::wstring& target, const Bytes& content)
{
    replace_file_verified(target, content.data(), content.size());
}

void replace_file_verified(const std::wstring& target, std::string_view content)
{
    replace_file_verified(target, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
}

}  // namespace kelvane
