#include "unity/version_resource.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

constexpr const wchar_t* missing = messages::unity_exe_version_missing;
constexpr const wchar_t* unreadable = messages::unity_exe_version_unreadable;

[[noreturn]] void damaged() { throw_operation_error(unreadable); }

// Little-endian fields of bytes already read; the callers check that they lie inside.
std::uint16_t u16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t u32(const Bytes& bytes, std::size_t at)
{
    return u16(bytes, at) | static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16;
}

// ---- The PE image: headers and section table ----

// The executable as ranges of its bytes. A range that does not lie inside it, or that the file no
// longer holds when it is read, fails with `failure`.
struct File {
    const ReadRange& read;
    std::uint64_t size;
};

Bytes read_exactly(const File& file, std::uint64_t offset, std::size_t size, const wchar_t* failure)
{
    if (offset > file.size || size > file.size - offset) throw_operation_error(failure);
    if (size == 0) return {};
    Bytes bytes = file.read(offset, size);
    if (bytes.size() != size) throw_operation_error(failure);
    return bytes;
}

constexpr std::size_t dos_header_size = 64;
constexpr std::size_t new_header_offset = 0x3C;  // e_lfanew
constexpr std::size_t nt_headers_size = 24;      // "PE\0\0" and the COFF file header
constexpr std::uint32_t pe_signature = 0x00004550;
constexpr std::size_t max_sections = 96;  // the Windows loader refuses more
constexpr std::size_t section_header_size = 40;
constexpr std::uint16_t pe32_magic = 0x10B;
constexpr std::uint16_t pe32_plus_magic = 0x20B;
constexpr std::size_t pe32_directories = 96;  // offset of the data directories in the optional header
constexpr std::size_t pe32_plus_directories = 112;
constexpr std::size_t resource_directory_index = 2;

struct Section {
    std::uint32_t address = 0;     // VirtualAddress
    std::uint32_t raw_size = 0;    // SizeOfRawData
    std::uint32_t raw_offset = 0;  // PointerToRawData
};

struct Image {
    std::uint64_t file_size = 0;
    std::vector<Section> sections;
    std::uint32_t resource_rva = 0;
};

// The section table and the resource directory's RVA; "not found" for anything that is not a PE
// image with a resource directory.
Image read_image(const File& file)
{
    const Bytes dos = read_exactly(file, 0, dos_header_size, missing);
    if (dos[0] != 'M' || dos[1] != 'Z') throw_operation_error(missing);
    const std::uint64_t nt_offset = u32(dos, new_header_offset);
    const Bytes nt = read_exactly(file, nt_offset, nt_headers_size, missing);
    if (u32(nt, 0) != pe_signature) throw_operation_error(missing);
    const std::size_t section_count = u16(nt, 6);
    const std::size_t optional_size = u16(nt, 20);
    if (section_count > max_sections) throw_operation_error(missing);

    const std::size_t needed = pe32_plus_directories + (resource_directory_index + 1) * 8;
    const Bytes optional = read_exactly(file, nt_offset + nt_headers_size, std::min(optional_size, needed), missing);
    if (optional.size() < 2) throw_operation_error(missing);
    const std::uint16_t magic = u16(optional, 0);
    const std::size_t directories = magic == pe32_magic ? pe32_directories
                                    : magic == pe32_plus_magic ? pe32_plus_directories
                                                               : 0;
    const std::size_t resource_entry = directories + resource_directory_index * 8;
    if (directories == 0 || optional.size() < resource_entry + 8 ||
        u32(optional, directories - 4) <= resource_directory_index)  // NumberOfRvaAndSizes
        throw_operation_error(missing);
    Image image;
    image.file_size = file.size;
    image.resource_rva = u32(optional, resource_entry);
    if (image.resource_rva == 0) throw_operation_error(missing);

    const Bytes table = read_exactly(file, nt_offset + nt_headers_size + optional_size,
                                     section_count * section_header_size, missing);
    for (std::size_t index = 0; index < section_count; ++index) {
        const std::size_t at = index * section_header_size;
        image.sections.push_back(Section{u32(table, at + 12), u32(table, at + 16), u32(table, at + 20)});
    }
    return image;
}

// The file bytes behind an RVA: their offset and how many of them both the section and the file
// hold from there on.
struct Mapped {
    std::uint64_t offset = 0;
    std::uint32_t available = 0;
};

// Maps an RVA as the loader maps a data file: through the first section whose raw data holds it.
std::optional<Mapped> map_rva(const Image& image, std::uint32_t rva)
{
    for (const Section& section : image.sections) {
        if (rva < section.address || rva - section.address >= section.raw_size) continue;
        const std::uint32_t into = rva - section.address;
        const std::uint64_t offset = std::uint64_t{section.raw_offset} + into;
        const std::uint64_t in_file = offset < image.file_size ? image.file_size - offset : 0;
        return Mapped{offset, static_cast<std::uint32_t>(std::min<std::uint64_t>(section.raw_size - into, in_file))};
    }
    return std::nullopt;
}

// ---- The resource tree ----

constexpr std::uint32_t rt_version = 16;
constexpr std::uint32_t version_info_name = 1;  // VS_VERSION_INFO
constexpr std::uint32_t subdirectory_flag = 0x80000000;
constexpr std::size_t directory_header_size = 16;
constexpr std::size_t directory_entry_size = 8;
constexpr std::size_t data_entry_size = 16;
constexpr std::size_t entries_per_read = 512;

// The resource tree's bytes: offsets relative to its root directory, inside its section's raw data.
struct Tree {
    File file;
    std::uint64_t base = 0;
    std::uint32_t size = 0;
};

Bytes read_tree(const Tree& tree, std::uint32_t offset, std::size_t size)
{
    if (offset > tree.size || size > tree.size - offset) damaged();
    return read_exactly(tree.file, tree.base + offset, size, unreadable);
}

// The OffsetToData of the directory's first entry with the ID `id`, or of its first entry at all
// without one; nothing when it has none. Entries are read in pieces, only as far as needed.
std::optional<std::uint32_t> find_entry(const Tree& tree, std::uint32_t directory, std::optional<std::uint32_t> id)
{
    const Bytes header = read_tree(tree, directory, directory_header_size);
    const std::size_t count = std::size_t{u16(header, 12)} + u16(header, 14);  // named, then by ID
    const std::uint32_t first = directory + directory_header_size;
    if (count > (tree.size - first) / directory_entry_size) damaged();
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min(count - done, entries_per_read);
        const Bytes entries = read_tree(tree, static_cast<std::uint32_t>(first + done * directory_entry_size),
                                        piece * directory_entry_size);
        for (std::size_t index = 0; index < piece; ++index) {
            const std::size_t at = index * directory_entry_size;
            if (!id || u32(entries, at) == *id) return u32(entries, at + 4);
        }
        done += piece;
    }
    return std::nullopt;
}

// The directory an entry of the tree leads to; it must be a subdirectory. The walk goes down
// exactly three levels (type, name, language) and then needs a data entry, so an entry pointing
// back at a directory on the way ends in damage, never in a loop.
std::uint32_t subdirectory(std::uint32_t entry)
{
    if ((entry & subdirectory_flag) == 0) damaged();
    return entry & ~subdirectory_flag;
}

// ---- The version resource: VS_VERSIONINFO and its blocks ----

constexpr std::size_t block_header_size = 6;  // wLength, wValueLength, wType

std::size_t align4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// One block: VS_VERSIONINFO, StringFileInfo, a string table, a String, VarFileInfo or a Var.
// Offsets are into the resource; a block lies inside its parent and its key inside the block.
struct Block {
    std::size_t start = 0;
    std::size_t end = 0;                // start + wLength
    std::uint16_t value_length = 0;     // wValueLength: bytes, or characters for a text value
    std::uint16_t type = 0;             // wType: 1 text, 0 binary
    std::wstring key;
    std::size_t value = 0;              // 32-bit aligned after the key's NUL (may lie at the end)
    std::size_t children = 0;           // 32-bit aligned after the value
};

// The block at `start` inside `limit` (start <= limit), or nothing when it is damaged: a header
// that does not fit, a length shorter than the header or beyond the parent, a key without NUL.
std::optional<Block> read_block(const Bytes& resource, std::size_t start, std::size_t limit)
{
    if (limit - start < block_header_size) return std::nullopt;
    Block block;
    block.start = start;
    const std::size_t length = u16(resource, start);
    if (length < block_header_size || length > limit - start) return std::nullopt;
    block.end = start + length;
    block.value_length = u16(resource, start + 2);
    block.type = u16(resource, start + 4);
    std::size_t at = start + block_header_size;
    for (;; at += 2) {
        if (block.end - at < 2) return std::nullopt;
        const wchar_t unit = static_cast<wchar_t>(u16(resource, at));
        if (unit == L'\0') break;
        block.key.push_back(unit);
    }
    // The alignments are relative to the block, as VerQueryValueW takes them; every block starts
    // 32-bit aligned relative to the resource.
    block.value = start + align4(at + 2 - start);
    const std::size_t value_size = std::size_t{block.value_length} * (block.type != 0 ? 2 : 1);
    block.children = block.value + align4(value_size);
    return block;
}

// The children of a block as VerQueryValueW's search meets them: up to the parent's end or a
// zero-length block (where that search stops), or up to the first damaged one.
struct Children {
    std::vector<Block> blocks;
    bool damaged = false;
};

Children children_of(const Bytes& resource, const Block& parent)
{
    Children children;
    for (std::size_t at = parent.children; at < parent.end;) {
        if (parent.end - at >= 2 && u16(resource, at) == 0) break;
        std::optional<Block> child = read_block(resource, at, parent.end);
        if (!child) {
            children.damaged = true;
            break;
        }
        at = child->start + align4(child->end - child->start);
        children.blocks.push_back(std::move(*child));
    }
    return children;
}

// Keys are compared ignoring the case of ASCII letters, as Windows compares them.
bool same_key(const std::wstring& key, std::wstring_view wanted)
{
    const auto fold = [](wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? unit - L'A' + L'a' : unit; };
    return key.size() == wanted.size() &&
           std::equal(key.begin(), key.end(), wanted.begin(), [&](wchar_t a, wchar_t b) { return fold(a) == fold(b); });
}

// The first child with the key, or nothing. A damaged child before it makes the resource damaged:
// the search cannot go past it.
std::optional<Block> find_child(const Children& children, std::wstring_view key)
{
    for (const Block& child : children.blocks)
        if (same_key(child.key, key)) return child;
    if (children.damaged) damaged();
    return std::nullopt;
}

std::optional<Block> find_child(const Bytes& resource, const std::optional<Block>& parent, std::wstring_view key)
{
    if (!parent) return std::nullopt;
    return find_child(children_of(resource, *parent), key);
}

// A String's value as text: up to its NUL, never beyond its block.
std::wstring text_of(const Bytes& resource, const Block& string)
{
    std::wstring text;
    for (std::size_t at = string.value; at < string.end && string.end - at >= 2; at += 2) {
        const wchar_t unit = static_cast<wchar_t>(u16(resource, at));
        if (unit == L'\0') break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace

std::vector<std::uint16_t> neutral_lookup_languages()
{
    std::vector<std::uint16_t> languages;
    const LANGID order[] = {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), GetThreadUILanguage(), GetUserDefaultUILanguage(),
                            GetSystemDefaultUILanguage(), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};
    for (const LANGID language : order)
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) languages.push_back(language);
    return languages;
}

VersionResourceLocation locate_version_resource(const ReadRange& read, std::uint64_t file_size,
                                                const std::vector<std::uint16_t>& languages)
{
    const File file{read, file_size};
    const Image image = read_image(file);
    const std::optional<Mapped> root = map_rva(image, image.resource_rva);
    if (!root) throw_operation_error(missing);
    const Tree tree{file, root->offset, root->available};

    const std::optional<std::uint32_t> type = find_entry(tree, 0, rt_version);
    if (!type) throw_operation_error(missing);
    const std::optional<std::uint32_t> name = find_entry(tree, subdirectory(*type), version_info_name);
    if (!name) throw_operation_error(missing);
    const std::uint32_t language_directory = subdirectory(*name);
    std::optional<std::uint32_t> language;
    for (std::size_t index = 0; index < languages.size() && !language; ++index)
        language = find_entry(tree, language_directory, languages[index]);
    if (!language) language = find_entry(tree, language_directory, std::nullopt);
    if (!language) throw_operation_error(missing);
    if ((*language & subdirectory_flag) != 0) damaged();

    const Bytes entry = read_tree(tree, *language, data_entry_size);
    const std::uint32_t size = u32(entry, 4);
    const std::optional<Mapped> data = map_rva(image, u32(entry, 0));
    if (size > max_version_resource_size || !data || size > data->available) damaged();
    return VersionResourceLocation{root->offset, root->offset + *language, data->offset, size};
}

std::wstring product_version_in_resource(const Bytes& resource)
{
    const std::optional<Block> root = read_block(resource, 0, resource.size());
    // VerQueryValueW reads a block whose low byte of wType (the first key character of the 16-bit
    // layout) is at least a space as a 16-bit version resource, which a PE file never holds.
    if (!root || (root->type & 0xFF) >= 0x20) damaged();
    const Children top = children_of(resource, *root);

    const std::optional<Block> translation = find_child(resource, find_child(top, L"VarFileInfo"), L"Translation");
    if (!translation) throw_operation_error(messages::product_version_missing);
    // Entries of a 16-bit language and a 16-bit code page; VerQueryValueW gives their size as wValueLength.
    const std::size_t count = translation->value_length / 4;
    if (count > 0 && (translation->value > translation->end || count * 4 > translation->end - translation->value))
        damaged();

    std::optional<Children> tables;
    std::set<std::uint32_t> tried;  // a translation named again gives the same answer
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t at = translation->value + index * 4;
        const std::uint16_t language = u16(resource, at);
        const std::uint16_t code_page = u16(resource, at + 2);
        if (!tried.insert(std::uint32_t{language} << 16 | code_page).second) continue;
        if (!tables) {
            const std::optional<Block> string_file_info = find_child(top, L"StringFileInfo");
            tables = string_file_info ? children_of(resource, *string_file_info) : Children{};
        }
        wchar_t table_key[16];
        std::swprintf(table_key, 16, L"%04x%04x", language, code_page);
        const std::optional<Block> value = find_child(resource, find_child(*tables, table_key), L"ProductVersion");
        if (value) return text_of(resource, *value);
    }
    throw_operation_error(messages::product_version_value_missing);
}

std::wstring read_product_version(const ReadRange& read, std::uint64_t file_size,
                                 const std::vector<std::uint16_t>& languages)
{
    const VersionResourceLocation location = locate_version_resource(read, file_size, languages);
    return product_version_in_resource(read_exactly(File{read, file_size}, location.data, location.size, unreadable));
}

}  // namespace kelvane
