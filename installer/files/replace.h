// Verified atomic file replacement: the only way the program writes a file.
#pragma once
#include <string>
#include <string_view>

#include "files/reading.h"

#include "files/folders.h"
#include "foundation/bytes.h"

namespace kelvane {

// Writes content into a new temporary file beside the target (".new-" + GUID), flushes it,
// renames it over the target and verifies the target by SHA-256. Missing parent folders are
// created. A failure up to the rename leaves the target untouched and no temporary file.
void replace_file_verified(Folders& folders, const std::wstring& target, std::string_view content);
void replace_file_verified(Folders& folders, const std::wstring& target, const Bytes& content);
// The same for content whose digest was taken where it was read: it must still have that digest,
// or the write fails before its rename with `wrong`.
struct ExpectedDigest {
    std::string digest;
    const wchar_t* wrong = nullptr;
};
void replace_file_verified(Folders& folders, const std::wstring& target, std::string_view content,
                           const ExpectedDigest& expected);

// Another file as the content of a verified write: read in runs as they are written, never whole
// (as read_file_bytes reads it, or read_single_link_file with `single_link`). With a digest, what
// was read must have that digest, or the write fails before its rename with `changed` + the
// source's path; the target is verified against the digest of what was read.
struct FileSource {
    std::wstring path;
    bool single_link = false;
    std::string digest;                // expected; empty: whatever the file holds
    const wchar_t* changed = nullptr;  // with a digest
};
void replace_file_verified(Folders& folders, const std::wstring& target, const FileSource& source);

// Adds content at the end of a file, creating it (and its missing parent folders) when it does not
// exist: for logs that several runs write one after the other. The file must be a plain file with
// one name; others may read and append while it is open. Failures: no_write_access or write_error
// + the file's path.
void append_to_file(Folders& folders, const std::wstring& target, std::string_view content);

// Deletes what a verified write of target left behind when its process was ended between creating
// the temporary file and renaming it: files named target + ".new-" + a GUID in registry form.
// Failures are not reported (a temporary file that cannot be deleted stays, as after a failed write).
void remove_interrupted_writes(Folders& folders, const std::wstring& target);

}  // namespace kelvane
