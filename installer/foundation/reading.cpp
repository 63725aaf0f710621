/*
 * Reads whole files into memory through their parent folder and computes SHA-256 digests.
 * open_and_read does the opening, the checks and the reading; read_file makes an error of
 * everything but a regular file, whereas read_file_state also returns absence, folders and other
 * entries as results. One HeldFileWait covers both opening and reading of a file. Sha256Hasher
 * holds its two handles from constructor to destructor and takes any number of add calls before a
 * single finish.
 */
#include "foundation/reading.h"

#include <windows.h>
#include <algorithm>
#include <bcrypt.h>

#include <optional>

#include "foundation/folders.h"
#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/retry.h"
#include "foundation/system_calls.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// What one open of a path finds: its kind and, for a file, its bytes; `refused` holds the error of
// an open that failed for another reason than absence.
struct Opened {
    // Keeps its default value when nothing is found at the path.
    FileContent content;
    DWORD refused = ERROR_SUCCESS;
    std::wstring advice;  // for a file that stayed held by another program
};

Opened open_and_read(const std::wstring& long_form, bool single_link)
{
    Opened opened;
    const std::optional<OpenFolder> folder = open_folder(parent_path(long_form));
    // A parent folder that cannot be had this way counts as absence, the same result as for a
    // missing file.
    if (!folder) return opened;
    const std::wstring name = last_component(long_form);
    DWORD error = ERROR_SUCCESS;
    HeldFileWait wait;
    FileHandle file;
    do {
        // Sharing read, write and delete lets other programs go on using the file while it is open
        // here.
        file = open_in_folder(*folder, name, GENERIC_READ | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0, 0, error);
    } while (!file && wait.again(error, *folder, name));
    if (!file) {
        // Other errors are recorded and not thrown, because read_file_state can still find out
        // what is there.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            opened.refused = error;
            opened.advice = held_file_advice(wait, error);
        }
        return opened;
    }
    const FileFacts facts = file_facts(file.get(), long_form);
    const bool directory = (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Comes before the kind is set and before any byte is read.
    require_no_link(file.get(), *folder, name, facts.attributes, directory);
    if (directory || (facts.attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        opened.content.kind = directory ? EntryKind::directory : EntryKind::other;
        return opened;
    }
    opened.content.kind = EntryKind::regular_file;
    if (single_link && facts.links > 1) throw_operation_error(messages::hard_linked_file + long_form);
    // Checked before the buffer gets its size, so an oversized file causes no huge allocation.
    if (facts.size > max_read_size) throw_operation_error(messages::file_too_large + long_form);
    Bytes& content = opened.content.bytes;
    content.resize(static_cast<size_t>(facts.size));
    size_t done = 0;
    while (done < content.size()) {
        DWORD read = 0;
        // ReadFile counts in a DWORD, so one request is held to 1 GiB and the loop fetches the
        // rest.
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
        if (!file_system_calls().read_file(file.get(), content.data() + done, wanted, &read, nullptr)) {
            // a range locked by another program
            error = GetLastError();
            // The retry goes on from `done`; bytes already read are kept.
            if (wait.again(error)) continue;
            throw_operation_error(messages::read_error + long_form + held_file_advice(wait, error));
        }
        // The end came before the size found at opening, so the file has shrunk; going on would
        // loop forever.
        if (read == 0) throw_operation_error(messages::read_error + long_form);
        done += read;
    }
    return opened;
}

Bytes read_file(const std::wstring& path, bool single_link)
{
    const std::wstring long_form = long_path(path);
    Opened opened = open_and_read(long_form, single_link);
    if (opened.refused != ERROR_SUCCESS || opened.content.kind != EntryKind::regular_file)
        throw_operation_error(messages::cannot_read + long_form + opened.advice);
    return std::move(opened.content.bytes);
}

}  // namespace

Bytes read_file_bytes(const std::wstring& path) { return read_file(path, false); }

Bytes read_single_link_file(const std::wstring& path) { return read_file(path, true); }

FileContent read_file_state(const std::wstring& path, const char* operation)
{
    const std::wstring long_form = long_path(path);
    Opened opened = open_and_read(long_form, false);
    if (opened.refused == ERROR_SUCCESS) return std::move(opened.content);
    // The file could not be opened for reading (another program holds it, say): what is there
    // tells a status query, and a file that is there but cannot be read fails as a read does.
    const EntryKind kind = entry_kind(path, operation);
    // Reached only after a refused open. A folder or other entry is still a valid answer, with no
    // bytes.
    if (kind == EntryKind::regular_file) throw_operation_error(messages::cannot_read + long_form + opened.advice);
    return FileContent{kind, {}};
}

Sha256Hasher::Sha256Hasher()
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        throw_operation_error(messages::sha256_unavailable);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        // The destructor does not run when a constructor throws, so the provider has to be closed
        // here.
        BCryptCloseAlgorithmProvider(algorithm, 0);
        throw_operation_error(messages::sha256_creation_failed);
    }
    algorithm_ = algorithm;
    hash_ = hash;
}

Sha256Hasher::~Sha256Hasher()
{
    // The hash goes first, since it was created from the provider.
    BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
    BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
}

void Sha256Hasher::add(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const UCHAR*>(data);
    while (size > 0) {
        // BCryptHashData takes a ULONG length, so larger data goes in runs of at most 1 GiB: 5 GiB
        // takes five. A size of 0 makes no call at all.
        const ULONG run = static_cast<ULONG>(std::min<std::size_t>(size, 0x40000000));
        if (!BCRYPT_SUCCESS(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_),
                                           const_cast<PUCHAR>(bytes), run, 0)))
            throw_operation_error(messages::sha256_failed);
        bytes += run;
        size -= run;
    }
}

// Ends the hash: it was created without the reusable flag, so neither add nor finish may follow.
std::string Sha256Hasher::finish()
{
    UCHAR digest[32];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_), digest, sizeof(digest), 0)))
        throw_operation_error(messages::sha256_failed);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (UCHAR byte : digest) {
        // High half first: 0xa7 becomes "a7", and 32 bytes make 64 characters.
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::string sha256_hex(const Bytes& content)
{
    Sha256Hasher hasher;
    hasher.add(content.data(), content.size());
    return hasher.finish();
}

std::string sha256_hex(std::string_view content)
{
    Sha256Hasher hasher;
    hasher.add(content.data(), content.size());
    return hasher.finish();
}

}  // namespace kelvane
