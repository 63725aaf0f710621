#include "package_shapes.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane::bench {

namespace {

constexpr char shapes_header[] =
    "package\tversion_measured\tfiles\tfolders\ttotal_bytes\tlargest_bytes\tfiles_over_1MiB\tfiles_over_16MiB\t"
    "max_depth\tmedian_bytes\tp90_bytes\tp99_bytes";
constexpr std::uint64_t mib = 1048576;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("package shapes: " + what); }

// ---- what a folder holds

void count_tree(const std::wstring& folder, PaddedPackage& found)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((long_path(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) fail("cannot list " + wide_to_utf8(folder));
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            ++found.folders;
            count_tree(append_path(folder, name), found);
            continue;
        }
        const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        ++found.files;
        found.bytes += size;
        found.largest = std::max(found.largest, size);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// ---- the filler sizes

// The size at quantile q of the shape: log-linear between its measured points.
double size_at(const PackageShape& shape, double q)
{
    const double points[][2] = {{0.0, 16.0},
                                {0.5, static_cast<double>(shape.median_bytes)},
                                {0.9, static_cast<double>(shape.p90_bytes)},
                                {0.99, static_cast<double>(shape.p99_bytes)},
                                {1.0, static_cast<double>(shape.largest_bytes)}};
    for (std::size_t i = 1; i < std::size(points); ++i) {
        if (q > points[i][0] && i + 1 < std::size(points)) continue;
        const double low = std::log(std::max(points[i - 1][1], 1.0));
        const double high = std::log(std::max(points[i][1], 1.0));
        const double t = std::clamp((q - points[i - 1][0]) / (points[i][0] - points[i - 1][0]), 0.0, 1.0);
        return std::exp(low + (high - low) * t);
    }
    return static_cast<double>(shape.largest_bytes);
}

struct Band {
    std::uint64_t low = 1;
    std::uint64_t high = 1;
};

// Scales the sizes of the files `which` towards `wanted` more bytes (or fewer), each within its
// band; returns what is left over.
long long scale_sizes(std::vector<std::uint64_t>& sizes, const std::vector<Band>& bands,
                      const std::vector<std::size_t>& which, long long wanted)
{
    for (int round = 0; round < 8 && wanted != 0; ++round) {
        long long adjustable = 0;
        for (std::size_t i : which) adjustable += static_cast<long long>(sizes[i]);
        if (adjustable == 0) break;
        const double factor = 1.0 + static_cast<double>(wanted) / static_cast<double>(adjustable);
        for (std::size_t i : which) {
            const double scaled = std::max(1.0, std::round(static_cast<double>(sizes[i]) * factor));
            const std::uint64_t size = std::clamp(static_cast<std::uint64_t>(scaled), bands[i].low, bands[i].high);
            wanted -= static_cast<long long>(size) - static_cast<long long>(sizes[i]);
            sizes[i] = size;
        }
    }
    // the rest, byte-exact, on the first file that has room for it
    for (std::size_t i : which) {
        if (wanted == 0) break;
        const long long room = wanted > 0 ? static_cast<long long>(bands[i].high - sizes[i])
                                          : -static_cast<long long>(sizes[i] - bands[i].low);
        const long long step = wanted > 0 ? std::min(wanted, room) : std::max(wanted, room);
        sizes[i] = static_cast<std::uint64_t>(static_cast<long long>(sizes[i]) + step);
        wanted -= step;
    }
    return wanted;
}

// The sizes of `count` filler files that give `bytes` in all, spread as the shape is.
std::vector<std::uint64_t> filler_sizes(const PackageShape& shape, std::size_t count, std::uint64_t bytes,
                                        std::uint64_t largest_present)
{
    std::vector<std::uint64_t> sizes(count);
    if (count == 0) return sizes;
    for (std::size_t r = 0; r < count; ++r)
        sizes[r] = static_cast<std::uint64_t>(size_at(shape, (static_cast<double>(r) + 0.5) / static_cast<double>(count)));
    std::sort(sizes.begin(), sizes.end());
    // the bands: the largest file, the files over 16 MiB, over 1 MiB, and the rest below 1 MiB
    std::vector<Band> bands(count);
    const std::size_t over16 = std::min<std::size_t>(shape.files_over_16mib, count);
    const std::size_t over1 = std::min<std::size_t>(std::max(shape.files_over_1mib, shape.files_over_16mib), count);
    const std::uint64_t small_high = std::max<std::uint64_t>(1, std::min(shape.largest_bytes, mib - 1));
    std::vector<std::size_t> big, small;
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t from_top = count - 1 - r;
        if (from_top < over16)
            bands[r] = {16 * mib, shape.largest_bytes};
        else if (from_top < over1)
            bands[r] = {mib, std::min(shape.largest_bytes, 16 * mib - 1)};
        else
            bands[r] = {1, small_high};
        sizes[r] = std::clamp(sizes[r], bands[r].low, bands[r].high);
        (from_top < over1 ? big : small).push_back(r);
    }
    // the largest file of the shape, unless the folder holds it already
    if (largest_present < shape.largest_bytes) {
        sizes.back() = shape.largest_bytes;
        bands.back() = {shape.largest_bytes, shape.largest_bytes};
        if (!big.empty() && big.back() == count - 1) big.pop_back();
        if (!small.empty() && small.back() == count - 1) small.pop_back();
    }
    long long sum = 0;
    for (std::uint64_t size : sizes) sum += static_cast<long long>(size);
    long long wanted = static_cast<long long>(bytes) - sum;
    // the big files take up the difference first (they hold most of the bytes), then the small ones
    wanted = scale_sizes(sizes, bands, big, wanted);
    scale_sizes(sizes, bands, small, wanted);
    return sizes;
}

// ---- the filler folders and files

struct Filler {
    std::vector<unsigned char> block;
    explicit Filler(std::uint32_t seed) : block(mib)
    {
        std::uint32_t state = seed * 2654435761u + 1;
        for (unsigned char& byte : block) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<unsigned char>(state);
        }
    }
};

void write_filler(const std::wstring& path, std::uint64_t size, const Filler& filler, std::uint64_t index)
{
    HANDLE file = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail("cannot create " + wide_to_utf8(path));
    // each file starts at another place of the block, so that no two files are alike
    std::size_t at = static_cast<std::size_t>((index * 7919) % filler.block.size());
    for (std::uint64_t done = 0; done < size;) {
        const DWORD run = static_cast<DWORD>(std::min<std::uint64_t>(size - done, filler.block.size() - at));
        DWORD written = 0;
        if (!WriteFile(file, filler.block.data() + at, run, &written, nullptr) || written != run) {
            CloseHandle(file);
            fail("cannot write " + wide_to_utf8(path));
        }
        done += run;
        at = 0;
    }
    CloseHandle(file);
}

}  // namespace

std::map<std::string, PackageShape> read_package_shapes(const std::wstring& file)
{
    std::ifstream in{std::filesystem::path(file), std::ios::binary};
    if (!in) fail("cannot read " + wide_to_utf8(file));
    std::map<std::string, PackageShape> shapes;
    bool header = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!header) {
            if (line != shapes_header) fail("unknown columns: " + line);
            header = true;
            continue;
        }
        std::istringstream fields(line);
        std::string name, version;
        PackageShape shape;
        if (!std::getline(fields, name, '\t') || !std::getline(fields, version, '\t') ||
            !(fields >> shape.files >> shape.folders >> shape.total_bytes >> shape.largest_bytes >>
              shape.files_over_1mib >> shape.files_over_16mib >> shape.max_depth >> shape.median_bytes >>
              shape.p90_bytes >> shape.p99_bytes))
            fail("bad line: " + line);
        shapes[name] = shape;
    }
    if (!header) fail("no column header in " + wide_to_utf8(file));
    return shapes;
}

PaddedPackage pad_package(const std::wstring& folder, const PackageShape& shape, std::uint32_t seed)
{
    PaddedPackage present;
    count_tree(folder, present);
    // the folders: a chain down to the shape's depth, the others beside its links
    const std::uint64_t new_folders = shape.folders > present.folders ? shape.folders - present.folders : 0;
    std::vector<std::wstring> places;
    std::wstring chain = folder;
    for (std::uint64_t level = 1; level <= std::min(new_folders, shape.max_depth); ++level) {
        chain = append_path(chain, level == 1 ? L"Filler" : L"Level" + std::to_wstring(level));
        places.push_back(chain);
    }
    const std::size_t chain_length = places.size();
    for (std::uint64_t k = chain_length; k < new_folders; ++k) {
        // beside the chain at every level but the deepest, so that no folder lies deeper than the shape
        const std::size_t parent_level = chain_length > 1 ? k % (chain_length - 1) : 0;
        const std::wstring parent = parent_level == 0 ? folder : places[parent_level - 1];
        places.push_back(append_path(parent, L"Part" + std::to_wstring(k)));
    }
    for (const std::wstring& place : places)
        if (!CreateDirectoryW(long_path(place).c_str(), nullptr)) fail("cannot create " + wide_to_utf8(place));
    if (places.empty()) places.push_back(folder);

    const std::size_t count = shape.files > present.files ? static_cast<std::size_t>(shape.files - present.files) : 0;
    const std::uint64_t bytes = shape.total_bytes > present.bytes ? shape.total_bytes - present.bytes : 0;
    const std::vector<std::uint64_t> sizes = filler_sizes(shape, count, bytes, present.largest);
    const Filler filler(seed);
    PaddedPackage padded = present;
    padded.folders += new_folders;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // about 45 % of a package's files are the .meta files of the others
        const std::wstring name = L"Filler" + std::to_wstring(i) + (i % 20 < 9 ? L".asset.meta" : L".bytes");
        write_filler(append_path(places[i % places.size()], name), sizes[i], filler, i);
        ++padded.files;
        padded.bytes += sizes[i];
        padded.largest = std::max(padded.largest, sizes[i]);
    }
    return padded;
}

}  // namespace kelvane::bench
