#include "files/reading.h"

#include <algorithm>

#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// What one open found at a path: its kind and size and, for a file read whole, its bytes.
struct FileContent {
    EntryKind kind = EntryKind::missing;
    std::uint64_t size = 0;
    Bytes bytes;
};

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// How a read takes a file's content: kept whole, handed on run by run, or not read at all.
enum class Taking { whole, runs, size_only };

// What one open of a path finds: its kind and, for a file, its size and bytes (or, with `runs`,
// nothing kept: the bytes go to `run` as they are read); the error of an open that failed for
// another reason than absence (then `wait` tells whether it gave up waiting).
Tried<FileContent> open_and_read(Folders& folders, const std::wstring& long_form, const OpenPreset& preset,
                                 HeldFileWait& wait, Taking taking, const ContentRun* run = nullptr)
{
    Tried<FileContent> found;
    const OpenFolder folder = open_folder(folders, parent_path(long_form));
    if (!folder) return found;
    Tried<Opened> file = try_open_checked(*folder, last_component(long_form), preset, wait);
    if (!file) {
        if (!is_missing(file.error)) found.error = file.error;
        return found;
    }
    const FileFacts& facts = file.value.facts;
    if (facts.is_directory() || facts.is_device()) {
        found.value.kind = facts.is_directory() ? EntryKind::directory : EntryKind::other;
        return found;
    }
    found.value.kind = EntryKind::regular_file;
    found.value.size = facts.size;
    if (facts.size > max_read_size) throw_operation_error(messages::file_too_large + display_path(long_form));
    if (taking == Taking::size_only) return found;
    if (taking == Taking::runs) {
        Bytes& buffer = thread_run_buffer();
        for (std::uint64_t done = 0; done < facts.size;) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(facts.size - done, buffer.size()));
            const std::size_t read =
                read_at(file.value.handle, done, buffer.data(), wanted, long_form, wait, messages::read_error);
            if (read == 0) throw_operation_error(messages::read_error + display_path(long_form));
            (*run)(buffer.data(), read);
            done += read;
        }
        return found;
    }
    Bytes& content = found.value.bytes;
    content.resize(static_cast<size_t>(facts.size));
    for (std::size_t done = 0; done < content.size();) {
        const std::size_t read = read_at(file.value.handle, done, content.data() + done, content.size() - done,
                                         long_form, wait, messages::read_error);
        if (read == 0) throw_operation_error(messages::read_error + display_path(long_form));
        done += read;
    }
    return found;
}

FileContent read_file(Folders& folders, const std::wstring& path, const OpenPreset& preset, Taking taking,
                      const ContentRun* run = nullptr)
{
    const std::wstring long_form = long_path(path);
    HeldFileWait wait(folders.context());
    Tried<FileContent> found = open_and_read(folders, long_form, preset, wait, taking, run);
    if (!found || found.value.kind != EntryKind::regular_file)
        throw_operation_error(messages::cannot_read + display_path(long_form) + held_file_advice(wait, found.error), found.error);
    return std::move(found.value);
}

// The digest of a file read in runs with `preset`, and (with `size`) how many bytes were read.
std::string digest_read(Folders& folders, const std::wstring& path, const OpenPreset& preset, std::uint64_t* size)
{
    Sha256Hasher hasher;
    std::uint64_t read = 0;
    const ContentRun run = [&](const std::uint8_t* bytes, std::size_t count) {
        hasher.add(bytes, count);
        read += count;
    };
    read_file(folders, path, preset, Taking::runs, &run);
    if (size != nullptr) *size = read;
    return hasher.finish();
}

}  // namespace

Bytes read_file_bytes(Folders& folders, const std::wstring& path)
{
    return read_file(folders, path, open_for::reading, Taking::whole).bytes;
}

std::string file_digest(Folders& folders, const std::wstring& path, std::uint64_t* size)
{
    return digest_read(folders, path, open_for::reading, size);
}

std::string single_link_file_digest(Folders& folders, const std::wstring& path, std::uint64_t* size)
{
    return digest_read(folders, path, open_for::reading_single_link, size);
}

Bytes read_single_link_file(Folders& folders, const std::wstring& path)
{
    return read_file(folders, path, open_for::reading_single_link, Taking::whole).bytes;
}

void read_file_runs(Folders& folders, const std::wstring& path, const ContentRun& run)
{
    read_file(folders, path, open_for::reading, Taking::runs, &run);
}

void read_single_link_file_runs(Folders& folders, const std::wstring& path, const ContentRun& run)
{
    read_file(folders, path, open_for::reading_single_link, Taking::runs, &run);
}

std::uint64_t readable_file_size(Folders& folders, const std::wstring& path)
{
    return read_file(folders, path, open_for::reading, Taking::size_only).size;
}

std::uint64_t single_link_file_size(Folders& folders, const std::wstring& path)
{
    return read_file(folders, path, open_for::reading_single_link, Taking::size_only).size;
}

FileState read_file_state(Folders& folders, const std::wstring& path)
{
    const std::wstring long_form = long_path(path);
    HeldFileWait wait(folders.context());
    Sha256Hasher hasher;
    const ContentRun run = [&](const std::uint8_t* bytes, std::size_t size) { hasher.add(bytes, size); };
    Tried<FileContent> found = open_and_read(folders, long_form, open_for::reading, wait, Taking::runs, &run);
    if (found)
        return FileState{found.value.kind, found.value.kind == EntryKind::regular_file ? hasher.finish() : std::string()};
    // The file could not be opened for reading (another program holds it, say): what is there
    // tells a status query, and a file that is there but cannot be read fails as a read does.
    const EntryKind kind = entry_kind(folders, path);
    if (kind == EntryKind::regular_file)
        throw_operation_error(messages::cannot_read + display_path(long_form) + held_file_advice(wait, found.error), found.error);
    return FileState{kind, {}};
}

std::size_t read_at(const FileHandle& file, std::uint64_t offset, void* data, std::size_t size, const std::wstring& path,
                    HeldFileWait& wait, const wchar_t* failure_message)
{
    DWORD read = 0;
    const unsigned long error = retry_while_held(
        wait,
        [&]() -> unsigned long {
            // on a handle for synchronous reading, the offset of the OVERLAPPED record is where the read starts
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            if (file.calls().read_file(file.get(), data, wanted, &read, &at)) return ERROR_SUCCESS;
            read = 0;
            return GetLastError();
        },
        [](unsigned long) { return false; }, path);
    if (error == ERROR_SUCCESS || error == ERROR_HANDLE_EOF) return read;
    throw_operation_error(failure_message + display_path(path) + held_file_advice(wait, error), error);
}

std::string digest_of_open_file(const FileHandle& file, const std::wstring& path, HeldFileWait& wait,
                                const wchar_t* failure_message, const OperationContext* counted)
{
    Sha256Hasher hasher;
    Bytes& buffer = thread_run_buffer();
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t read = read_at(file, offset, buffer.data(), buffer.size(), path, wait, failure_message);
        if (read == 0) return hasher.finish();
        hasher.add(buffer.data(), read);
        offset += read;
        if (counted != nullptr) count_bytes(*counted, read);
    }
}

}  // namespace kelvane
