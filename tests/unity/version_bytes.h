// The version resource parser on bytes in memory: its answer, the reads it asked for, and where
// the parts of a Unity stand-in's version resource lie, to change them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "unity/version_resource.h"

namespace kelvane::tests {

// What reading a version gives: the version, or the text of the failure.
struct VersionAnswer {
    std::wstring version;
    std::wstring failure;
    bool operator==(const VersionAnswer&) const = default;
};
void PrintTo(const VersionAnswer& answer, std::ostream* out);

VersionAnswer version_answer(const std::function<std::wstring()>& read);
inline VersionAnswer version_text(const std::wstring& version) { return {version, L""}; }
inline VersionAnswer version_failure(const std::wstring& message) { return {L"", message}; }

// Every range the parser asked for: the bytes in all, and how many ranges left the file.
struct RecordedReads {
    std::uint64_t requested = 0;
    std::size_t outside = 0;
};

// read_product_version over the bytes, through a plain ReadRange that records the reads; the
// languages tried first are neutral and U.S. English unless given.
VersionAnswer parse_version(const Bytes& file, RecordedReads& reads,
                            const std::vector<std::uint16_t>& languages = {0x0000, 0x0409});

// What the system's version functions (GetFileVersionInfoW, VerQueryValueW) give for the file,
// searched as read_editor_version searches: the first translation whose table has a ProductVersion.
VersionAnswer system_version_answer(const std::wstring& exe);

// The bytes of a file, and of a stand-in, <build>/fixtures/fake_unity_<variant>.exe.
Bytes file_bytes(const std::wstring& path);
Bytes stand_in_bytes(const std::wstring& variant);

std::uint16_t get16(const Bytes& bytes, std::size_t at);
std::uint32_t get32(const Bytes& bytes, std::size_t at);
void put16(Bytes& bytes, std::size_t at, std::uint16_t value);
void put32(Bytes& bytes, std::size_t at, std::uint32_t value);

// Where the parts of a good stand-in lie, as file offsets: its version resource, the blocks of the
// resource by their keys (found as UTF-16 text with its NUL), and the resource tree's entries on
// the way to the resource.
struct StandInLayout {
    VersionResourceLocation location;
    std::map<std::wstring, std::size_t> blocks;
    std::size_t type_entry = 0;          // RT_VERSION's entry in the root directory
    std::size_t name_directory = 0;
    std::size_t language_directory = 0;
    std::size_t nt_headers = 0;          // "PE\0\0"
    std::size_t optional_header = 0;
    std::size_t resource_section = 0;    // the header of the section named .rsrc
};
StandInLayout stand_in_layout(const Bytes& file, const std::vector<std::wstring>& keys);

}  // namespace kelvane::tests
