// Bounded whole-file reading, reads at an offset and streamed digests, through checked handles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "files/entries.h"
#include "foundation/bytes.h"

namespace kelvane {

// read_file_bytes refuses files larger than this (64 MiB).
inline constexpr std::uint64_t max_read_size = 67108864;

// Whole content of a file, at most max_read_size bytes; refuses paths through links.
Bytes read_file_bytes(Folders& folders, const std::wstring& path);
// The same for a file the program saves as an original and replaces: a file with more than one
// hard link is refused, since replacing it would leave its other names behind with the old content
// and saving it would copy whatever the other names hold.
Bytes read_single_link_file(Folders& folders, const std::wstring& path);
// The SHA-256 of what read_file_bytes (read_single_link_file) would return, with the same refusals
// and messages, read in runs: nothing of the file is kept.
// With `size`, also the number of bytes read.
std::string file_digest(Folders& folders, const std::wstring& path, std::uint64_t* size = nullptr);
std::string single_link_file_digest(Folders& folders, const std::wstring& path, std::uint64_t* size = nullptr);

// What read_file_bytes (read_single_link_file) would return, with the same refusals and messages,
// handed on run by run as it is read (through this thread's run buffer, which `run` leaves alone):
// nothing of the file is kept.
using ContentRun = std::function<void(const std::uint8_t* bytes, std::size_t size)>;
void read_file_runs(Folders& folders, const std::wstring& path, const ContentRun& run);
void read_single_link_file_runs(Folders& folders, const std::wstring& path, const ContentRun& run);

// The size of what read_file_bytes (read_single_link_file) would return, with the same refusals
// and messages; nothing is read.
std::uint64_t readable_file_size(Folders& folders, const std::wstring& path);
std::uint64_t single_link_file_size(Folders& folders, const std::wstring& path);

// What is at a path, with one open where it can be read: nothing, a folder or other entry, or a
// file with the SHA-256 of its bytes (read in runs as file_digest reads them: nothing of the file is
// kept). A path through a link is refused; a status query that fails for another reason than
// absence raises its filesystem error.
struct FileState {
    EntryKind kind = EntryKind::missing;
    std::string digest;  // for a file
};
FileState read_file_state(Folders& folders, const std::wstring& path);

// Reads up to `size` bytes of the open file from `offset` on into data (fewer at its end: 0 there),
// waiting while another program has the range locked; failure_message + path (+ the advice of a
// wait that gave up).
std::size_t read_at(const FileHandle& file, std::uint64_t offset, void* data, std::size_t size, const std::wstring& path,
                    HeldFileWait& wait, const wchar_t* failure_message);

// The SHA-256 of an open file from its start, read in runs; failures as read_at. With `counted`,
// each run read is counted as done in that context's count of bytes.
std::string digest_of_open_file(const FileHandle& file, const std::wstring& path, HeldFileWait& wait,
                                const wchar_t* failure_message, const OperationContext* counted = nullptr);

}  // namespace kelvane
