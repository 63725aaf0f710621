// Damaged version resources, PE headers and resource trees of a good Unity stand-in: each one ends
// in one of the four version messages or a version, reads only inside the file and only a little
// of it. Where the rules of the parser decide the answer, the case names it.
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/text.h"
#include "unity/version_resource.h"
#include "version_bytes.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

const VersionAnswer good = version_text(L"6000.4.4f1");
const VersionAnswer missing = version_failure(messages::unity_exe_version_missing);
const VersionAnswer unreadable = version_failure(messages::unity_exe_version_unreadable);
const VersionAnswer no_translation = version_failure(messages::product_version_missing);
const VersionAnswer no_value = version_failure(messages::product_version_value_missing);

const std::vector<std::wstring> keys = {L"VS_VERSION_INFO", L"StringFileInfo", L"040904b0", L"CompanyName",
                                        L"ProductVersion",  L"VarFileInfo",    L"Translation"};

struct Damage {
    std::string name;
    Bytes file;
    std::optional<VersionAnswer> expected;  // nothing: any of the four messages or a version
};

// What damaging one length field of a block gives. The children of a block start after its value,
// so a value length of 1 makes the search meet the wType of the first child as its length: 1 in a
// string table (damaged), 0 below VarFileInfo (the end of the children); in the root it meets the
// fixed file info, whose signature is too long a length and whose version word is 0.
struct BlockDamage {
    const wchar_t* key;
    const wchar_t* parent;  // nullptr: the root, inside the resource
    VersionAnswer zero_length;
    VersionAnswer zero_value, one_value, large_value;  // wValueLength 0, 1, 0xFFFF or just past the end
};

const std::vector<BlockDamage> block_damages = {
    {L"VS_VERSION_INFO", nullptr, unreadable, unreadable, no_translation, no_translation},
    {L"StringFileInfo", L"VS_VERSION_INFO", no_translation, good, unreadable, no_value},
    {L"040904b0", L"StringFileInfo", no_value, good, unreadable, no_value},
    {L"CompanyName", L"040904b0", no_value, good, good, good},
    {L"ProductVersion", L"040904b0", no_value, good, good, good},
    {L"VarFileInfo", L"VS_VERSION_INFO", no_translation, good, no_translation, no_translation},
    {L"Translation", L"VarFileInfo", no_translation, no_value, no_value, unreadable},
};

std::vector<Damage> damaged_stand_ins()
{
    const Bytes original = stand_in_bytes(L"6000_4_4f1");
    const StandInLayout layout = stand_in_layout(original, keys);
    const std::size_t resource_end = layout.location.data + layout.location.size;
    const std::size_t tree = layout.location.resource_directory;
    std::vector<Damage> cases;
    const auto damage = [&](std::string name, std::optional<VersionAnswer> expected, auto change) {
        Bytes file = original;
        change(file);
        cases.push_back(Damage{std::move(name), std::move(file), std::move(expected)});
    };
    const auto put = [&](std::string name, std::optional<VersionAnswer> expected, std::size_t at, std::uint32_t value,
                         int width) {
        damage(std::move(name), expected, [&](Bytes& file) { width == 2 ? put16(file, at, static_cast<std::uint16_t>(value)) : put32(file, at, value); });
    };

    for (const BlockDamage& block : block_damages) {
        const std::string key = wide_to_utf8(block.key);
        const std::size_t start = layout.blocks.at(block.key);
        const std::size_t end = start + get16(original, start);
        const std::size_t parent_end =
            block.parent ? layout.blocks.at(block.parent) + get16(original, layout.blocks.at(block.parent)) : resource_end;
        const std::size_t value = start + ((6 + (std::wstring(block.key).size() + 1) * 2 + 3) & ~std::size_t{3});
        const std::size_t unit = get16(original, start + 4) != 0 ? 2 : 1;
        put(key + " wLength 0", block.zero_length, start, 0, 2);
        put(key + " wLength 1", unreadable, start, 1, 2);
        put(key + " wLength 5", unreadable, start, 5, 2);
        put(key + " wLength 0xFFFF", unreadable, start, 0xFFFF, 2);
        put(key + " wLength past its parent", unreadable, start, static_cast<std::uint32_t>(parent_end - start + 1), 2);
        put(key + " wValueLength 0", block.zero_value, start + 2, 0, 2);
        put(key + " wValueLength 1", block.one_value, start + 2, 1, 2);
        put(key + " wValueLength 0xFFFF", block.large_value, start + 2, 0xFFFF, 2);
        // Four units past the end: a whole translation entry for the Translation.
        put(key + " wValueLength past its block", block.large_value, start + 2,
            static_cast<std::uint32_t>((end - value) / unit + 4), 2);
        // The key runs on to the end of its block without a NUL.
        damage(key + " without NUL", unreadable, [&](Bytes& file) {
            for (std::size_t at = start + 6 + std::wstring(block.key).size() * 2; at + 2 <= end; at += 2) put16(file, at, 'X');
        });
    }
    // The fixed file info counted in words, so that only the layout the root's wType chooses matters.
    const std::size_t root = layout.blocks.at(L"VS_VERSION_INFO");
    damage("root wType of the 16-bit layout", unreadable, [&](Bytes& file) {
        put16(file, root + 2, 26);
        put16(file, root + 4, 0x20);
    });
    // The text of a String ends with its block, NUL or not.
    const std::size_t product_version = layout.blocks.at(L"ProductVersion");
    put("ProductVersion block ending inside its text", version_text(L"6000."), product_version, 36 + 5 * 2, 2);

    const std::size_t root_length = get16(original, layout.location.data);
    for (std::size_t cut = 0; cut < layout.location.size; cut += 64) {
        damage("file cut " + std::to_string(cut) + " bytes into the resource", unreadable,
               [&](Bytes& file) { file.resize(layout.location.data + cut); });
        put("resource size " + std::to_string(cut), cut < root_length ? unreadable : good,
            layout.location.data_entry + 4, static_cast<std::uint32_t>(cut), 4);
    }

    // The resource tree.
    const std::uint32_t subdirectory = 0x80000000;
    // The root read as the directory of names has no entry 1 (no RT_CURSOR): no version resource.
    put("RT_VERSION entry pointing at the root", missing, layout.type_entry + 4, subdirectory, 4);
    put("name entry pointing at its own directory", unreadable, layout.name_directory + 16 + 4,
        subdirectory | static_cast<std::uint32_t>(layout.name_directory - tree), 4);
    put("language entry pointing at its own directory", unreadable, layout.language_directory + 16 + 4,
        subdirectory | static_cast<std::uint32_t>(layout.language_directory - tree), 4);
    put("name entry without its subdirectory", unreadable, layout.name_directory + 16 + 4,
        get32(original, layout.name_directory + 16 + 4) & ~subdirectory, 4);
    put("RT_VERSION entry beyond the section", unreadable, layout.type_entry + 4, subdirectory | 0x7FFFFFF0, 4);
    put("no RT_VERSION entry", missing, layout.type_entry, 17, 4);
    put("RT_VERSION named by a string", missing, layout.type_entry, subdirectory | 16, 4);  // a name, not the ID 16
    // Only VS_VERSION_INFO (1) is the version resource, as the system looks it up; of its languages
    // any one serves when none of those tried first is there.
    put("version resource named 7", missing, layout.name_directory + 16, 7, 4);
    put("version resource in Russian", good, layout.language_directory + 16, 0x0419, 4);
    put("root directory with 0xFFFF entries", unreadable, tree + 14, 0xFFFF, 2);
    put("root directory without entries", missing, tree + 12, 0, 4);
    put("name directory without entries", missing, layout.name_directory + 12, 0, 4);
    put("language directory without entries", missing, layout.language_directory + 12, 0, 4);
    put("data entry size 0", unreadable, layout.location.data_entry + 4, 0, 4);
    put("data entry size 64 KiB + 1", unreadable, layout.location.data_entry + 4, max_version_resource_size + 1, 4);
    put("data entry size 0xFFFFFFFF", unreadable, layout.location.data_entry + 4, 0xFFFFFFFF, 4);
    const auto large_section = [&](std::uint32_t size) {
        return [&, size](Bytes& file) {
            put32(file, layout.resource_section + 16, 0x20000);  // SizeOfRawData
            put32(file, layout.location.data_entry + 4, size);
        };
    };
    damage("version resource of 64 KiB in a large section", good, large_section(max_version_resource_size));
    damage("version resource of 64 KiB + 1 in a large section", unreadable, large_section(max_version_resource_size + 1));
    put("data entry RVA 0", unreadable, layout.location.data_entry, 0, 4);
    put("data entry RVA beyond every section", unreadable, layout.location.data_entry, 0x7FFFFF00, 4);

    // The PE headers.
    const std::size_t nt = layout.nt_headers;
    const std::size_t optional = layout.optional_header;
    if (get16(original, optional) != 0x20B) throw std::runtime_error("not PE32+, whose data directories start at 112");
    put("no MZ", missing, 0, 'M' | 'X' << 8, 2);
    put("e_lfanew at the end of the file", missing, 0x3C, static_cast<std::uint32_t>(original.size()), 4);
    put("e_lfanew 23 bytes before the end", missing, 0x3C, static_cast<std::uint32_t>(original.size() - 23), 4);
    put("e_lfanew 0xFFFFFFFF", missing, 0x3C, 0xFFFFFFFF, 4);
    put("no PE signature", missing, nt + 3, 1, 2);
    put("0xFFFF sections", missing, nt + 6, 0xFFFF, 2);
    put("97 sections", missing, nt + 6, 97, 2);
    put("no sections", missing, nt + 6, 0, 2);
    put("optional header of 0 bytes", missing, nt + 20, 0, 2);
    put("optional header too short for the resource directory", missing, nt + 20, 112 + 16, 2);
    put("unknown optional header", missing, optional, 0x10C, 2);
    put("two data directories", missing, optional + 108, 2, 4);
    put("no resource directory", missing, optional + 112 + 16, 0, 4);
    put("resource directory outside every section", missing, optional + 112 + 16, 0xFFFFFF00, 4);
    for (const std::size_t size : {std::size_t{0}, std::size_t{2}, std::size_t{63}, nt + 10})
        damage("file of " + std::to_string(size) + " bytes", missing, [&](Bytes& file) { file.resize(size); });
    return cases;
}

// Random flips of 1 to 4 bytes with a fixed seed, in the version resource, in the resource tree
// and data entries before it, and in the headers.
std::vector<Damage> flipped_stand_ins()
{
    const Bytes original = stand_in_bytes(L"6000_4_4f1");
    const StandInLayout layout = stand_in_layout(original, keys);
    const std::size_t data = layout.location.data;
    const std::size_t tree = layout.location.resource_directory;
    const struct {
        const char* part;
        std::size_t begin, end, count;
    } parts[] = {{"resource", data, data + layout.location.size, 400},
                 {"tree", tree, data, 200},
                 {"headers", 0, layout.optional_header + 240 + get16(original, layout.nt_headers + 6) * 40, 100}};
    std::mt19937 random(20240611);
    std::vector<Damage> cases;
    for (const auto& part : parts) {
        for (std::size_t index = 0; index < part.count; ++index) {
            Damage damage{std::string(part.part) + " flip " + std::to_string(index), original, std::nullopt};
            const int flips = std::uniform_int_distribution<int>(1, 4)(random);
            for (int flip = 0; flip < flips; ++flip) {
                const std::size_t at = std::uniform_int_distribution<std::size_t>(part.begin, part.end - 1)(random);
                damage.file[at] ^= static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(random));
                damage.name += " @" + std::to_string(at);
            }
            cases.push_back(std::move(damage));
        }
    }
    return cases;
}

void expect_bounded_answer(const Damage& damage)
{
    SCOPED_TRACE(damage.name);
    RecordedReads reads;
    const VersionAnswer answer = parse_version(damage.file, reads);
    if (damage.expected) {
        EXPECT_EQ(answer, *damage.expected);
    }
    if (answer.failure.empty()) {
        EXPECT_EQ(answer.version.find(L'\0'), std::wstring::npos);
        EXPECT_LT(answer.version.size(), max_version_resource_size / 2);
    } else {
        EXPECT_TRUE(answer == missing || answer == unreadable || answer == no_translation || answer == no_value)
            << wide_to_utf8(answer.failure);
    }
    EXPECT_EQ(reads.outside, 0u);
    EXPECT_LT(reads.requested, 96u * 1024u);
}

TEST(DamagedVersionResource, EndsInItsMessageWithinTheFile)
{
    for (const Damage& damage : damaged_stand_ins()) expect_bounded_answer(damage);
}

TEST(DamagedVersionResource, RandomFlipsEndInAMessageOrAVersionWithinTheFile)
{
    for (const Damage& damage : flipped_stand_ins()) expect_bounded_answer(damage);
}

}  // namespace
