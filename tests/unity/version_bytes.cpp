#include "version_bytes.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "foundation/messages.h"
#include "foundation/text.h"
#include "support/test_support.h"

namespace kelvane::tests {

void PrintTo(const VersionAnswer& answer, std::ostream* out)
{
    if (answer.failure.empty())
        *out << "version \"" << wide_to_utf8(answer.version) << "\"";
    else
        *out << "failure \"" << wide_to_utf8(answer.failure) << "\"";
}

VersionAnswer version_answer(const std::function<std::wstring()>& read)
{
    VersionAnswer answer;
    answer.failure = failure_text([&] { answer.version = read(); });
    return answer;
}

VersionAnswer parse_version(const Bytes& file, RecordedReads& reads, const std::vector<std::uint16_t>& languages)
{
    const ReadRange read = [&](std::uint64_t offset, std::size_t size) {
        reads.requested += size;
        if (offset > file.size() || size > file.size() - offset) {
            ++reads.outside;
            offset = std::min<std::uint64_t>(offset, file.size());
            size = static_cast<std::size_t>(file.size() - offset);
        }
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + size));
    };
    return version_answer([&] { return read_product_version(read, file.size(), languages); });
}

VersionAnswer system_version_answer(const std::wstring& exe)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    if (size == 0) return version_failure(messages::unity_exe_version_missing);
    std::vector<std::uint8_t> block(size, 0);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, block.data()))
        return version_failure(messages::unity_exe_version_unreadable);
    void* translations = nullptr;
    UINT translations_length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &translations_length))
        return version_failure(messages::product_version_missing);
    const auto* entries = static_cast<const std::uint8_t*>(translations);
    for (UINT index = 0; entries != nullptr && index < translations_length / 4; ++index) {
        WORD language = 0;
        WORD code_page = 0;
        std::memcpy(&language, entries + index * 4, sizeof(language));
        std::memcpy(&code_page, entries + index * 4 + 2, sizeof(code_page));
        wchar_t key[64];
        std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", language, code_page);
        void* value = nullptr;
        UINT value_length = 0;
        if (VerQueryValueW(block.data(), key, &value, &value_length) && value != nullptr) {
            // up to its NUL, never beyond the block
            const auto* text = static_cast<const wchar_t*>(value);
            const auto* end = reinterpret_cast<const wchar_t*>(block.data() + block.size());
            const wchar_t* stop = text;
            while (stop < end && *stop != L'\0') ++stop;
            return version_text(std::wstring(text, stop));
        }
    }
    return version_failure(messages::product_version_value_missing);
}

Bytes file_bytes(const std::wstring& path)
{
    const std::string bytes = read_file(path);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes stand_in_bytes(const std::wstring& variant) { return file_bytes(fake_unity_exe(variant)); }

std::uint16_t get16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

std::uint32_t get32(const Bytes& bytes, std::size_t at)
{
    return get16(bytes, at) | static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16;
}

void put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    put16(bytes, at, static_cast<std::uint16_t>(value));
    put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

namespace {

std::size_t find_key(const Bytes& file, const VersionResourceLocation& location, const std::wstring& key)
{
    Bytes pattern;
    for (const wchar_t unit : key + L'\0') {
        pattern.push_back(static_cast<std::uint8_t>(unit));
        pattern.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(location.data);
    const auto end = begin + location.size;
    const auto found = std::search(begin, end, pattern.begin(), pattern.end());
    if (found == end) throw std::runtime_error("no block with the key " + wide_to_utf8(key));
    return static_cast<std::size_t>(found - file.begin()) - 6;  // the key follows the block's header
}

// The subdirectory an entry of the resource tree leads to, as a file offset.
std::size_t subdirectory(const Bytes& file, std::size_t tree, std::size_t entry)
{
    return tree + (get32(file, entry + 4) & 0x7FFFFFFF);
}

}  // namespace

StandInLayout stand_in_layout(const Bytes& file, const std::vector<std::wstring>& keys)
{
    StandInLayout layout;
    const ReadRange read = [&](std::uint64_t offset, std::size_t size) {
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + size));
    };
    layout.location = locate_version_resource(read, file.size(), {});
    for (const std::wstring& key : keys) layout.blocks[key] = find_key(file, layout.location, key);

    const std::size_t tree = layout.location.resource_directory;
    const std::size_t roots = get16(file, tree + 12) + get16(file, tree + 14);
    for (std::size_t index = 0; index < roots && layout.type_entry == 0; ++index)
        if (get32(file, tree + 16 + index * 8) == 16) layout.type_entry = tree + 16 + index * 8;
    layout.name_directory = subdirectory(file, tree, layout.type_entry);
    layout.language_directory = subdirectory(file, tree, layout.name_directory + 16);
    if (tree + get32(file, layout.language_directory + 16 + 4) != layout.location.data_entry)
        throw std::runtime_error("the data entry is not where the first language leads");
    layout.nt_headers = get32(file, 0x3C);
    layout.optional_header = layout.nt_headers + 24;
    const std::size_t sections = layout.optional_header + get16(file, layout.nt_headers + 20);
    for (std::size_t index = 0; index < get16(file, layout.nt_headers + 6); ++index)
        if (std::equal(file.begin() + sections + index * 40, file.begin() + sections + index * 40 + 6, ".rsrc"))
            layout.resource_section = sections + index * 40;
    if (layout.resource_section == 0) throw std::runtime_error("no section named .rsrc");
    return layout;
}

}  // namespace kelvane::tests
