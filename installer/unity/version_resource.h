// The product version of a Windows executable, read from its version resource by a parser of our
// own. The system's version functions trust the inner lengths of the resource (a few damaged bytes
// crash the process inside them); this parser reads only ranges of the file, checks every length,
// offset and count against the bytes read and the enclosing structure, and refuses damage with the
// program's messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/bytes.h"

namespace kelvane {

// Reads `size` bytes at `offset` of the executable (fewer only at its end).
using ReadRange = std::function<Bytes(std::uint64_t offset, std::size_t size)>;

// A version resource larger than this is refused as damaged: its root block cannot be longer.
inline constexpr std::uint32_t max_version_resource_size = 65536;

// The languages a language-neutral lookup of a resource tries, in this order, before it takes the
// first language the resource has: neutral, the thread's, the user's and the system's user-interface
// languages, then U.S. English (each once).
std::vector<std::uint16_t> neutral_lookup_languages();

// Where the version resource lies in the file: type RT_VERSION, name VS_VERSION_INFO (1), and of its
// languages the first of `languages` that it has, else its first one.
struct VersionResourceLocation {
    std::uint64_t resource_directory = 0;  // file offset of the root resource directory
    std::uint64_t data_entry = 0;          // file offset of the resource's data entry
    std::uint64_t data = 0;                // file offset of the resource itself
    std::uint32_t size = 0;                // its size, at most max_version_resource_size
};

// Finds the version resource through the PE headers, the section table and the resource tree.
// "Не найдена версия Unity.exe." when there is none: not a PE file, no resource directory, no
// RT_VERSION entry or none named 1. "Ошибка чтения версии Unity.exe." when the resource tree or its data entry is
// out of bounds, loops back or names a resource larger than max_version_resource_size.
VersionResourceLocation locate_version_resource(const ReadRange& read, std::uint64_t file_size,
                                                const std::vector<std::uint16_t>& languages);

// ProductVersion of a version resource (VS_VERSIONINFO), answered as VerQueryValueW answers
// \VarFileInfo\Translation and then \StringFileInfo\<language><code page>\ProductVersion for each
// translation in order: the first one found, up to its NUL and never beyond its block.
// "Ошибка чтения версии Unity.exe." for a damaged block on the way (a length out of bounds, a key
// without its NUL, a bad root header); "Не найдена версия продукта." without a translation value;
// "Не найдена ProductVersion Unity.exe." when no translation has a ProductVersion.
std::wstring product_version_in_resource(const Bytes& resource);

// Both of the above: ProductVersion of the executable's version resource, found and parsed with
// every length and offset checked. Only the headers, the resource tree and the resource are read.
std::wstring read_product_version(const ReadRange& read, std::uint64_t file_size,
                                 const std::vector<std::uint16_t>& languages);

}  // namespace kelvane
