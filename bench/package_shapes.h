// The real-size world of the install benchmark: the measured shapes of the supported packages
// (package-shapes.tsv) and the filler that pads a package folder to its shape.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace kelvane::bench {

// One package as measured from its published release.
struct PackageShape {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;  // below the package folder, the package folder not counted
    std::uint64_t total_bytes = 0;
    std::uint64_t largest_bytes = 0;
    std::uint64_t files_over_1mib = 0;
    std::uint64_t files_over_16mib = 0;
    std::uint64_t max_depth = 0;  // folder levels below the package folder
    std::uint64_t median_bytes = 0;
    std::uint64_t p90_bytes = 0;
    std::uint64_t p99_bytes = 0;
};

// The shapes by package name, read from the tab-separated file (lines beginning with "#" are
// comments; the first other line must be the column header this reader knows).
std::map<std::string, PackageShape> read_package_shapes(const std::wstring& file);

// What a package folder holds after padding.
struct PaddedPackage {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t bytes = 0;
    std::uint64_t largest = 0;
};

// Adds filler files and folders to the package folder until it has the shape's file and folder
// counts, depth, total bytes and largest file, the filler sizes spread by the shape's median, p90
// and p99 and its counts over 1 MiB and 16 MiB. What the folder already holds stays as it is and
// counts towards the shape. The filler bytes are made up; `seed` makes them differ between packages.
PaddedPackage pad_package(const std::wstring& folder, const PackageShape& shape, std::uint32_t seed);

}  // namespace kelvane::bench
