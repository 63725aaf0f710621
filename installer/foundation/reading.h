// Bounded whole-file reading and SHA-256 digests (CNG, bcrypt.dll).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/folders.h"

namespace kelvane {

using Bytes = std::vector<std::uint8_t>;

// The bytes as 8-bit text, without a copy; valid as long as the bytes are.
inline std::string_view as_text(const Bytes& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// read_file_bytes refuses files larger than this (64 MiB).
inline constexpr std::uint64_t max_read_size = 67108864;

// Whole content of a file, at most max_read_size bytes; refuses paths through links.
Bytes read_file_bytes(const std::wstring& path);
// The same for a file the program saves as an original and replaces: a file with more than one
// hard link is refused, since replacing it would leave its other names behind with the old content
// and saving it would copy whatever the other names hold.
Bytes read_single_link_file(const std::wstring& path);

// What is at a path, with one open where it can be read: nothing, a folder or other entry, or a
// file with its bytes (read as read_file_bytes reads them). A path through a link is refused; a
// status query that fails for another reason than absence raises the filesystem error `operation`.
struct FileContent {
    EntryKind kind = EntryKind::missing;
    Bytes bytes;
};
FileContent read_file_state(const std::wstring& path, const char* operation);

// One SHA-256 computation; the provider and hash handles are released on every path.
class Sha256Hasher {
public:
    Sha256Hasher();  // "SHA-256 недоступен." / "Ошибка создания SHA-256."
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void add(const void* data, std::size_t size);  // "Ошибка SHA-256."
    std::string finish();                          // 64 lower-case hexadecimal digits

private:
    void* algorithm_ = nullptr;
    void* hash_ = nullptr;
};

std::string sha256_hex(const Bytes& content);
std::string sha256_hex(std::string_view content);

}  // namespace kelvane
