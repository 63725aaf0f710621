// Times read_package_list against a baseline that loads each translated resource and hashes it
// once with the same SHA-256 service: the cost of the list's own parsing and checks on top of
// the hashing that it cannot avoid. Prints the medians and their ratio.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "foundation/payload.h"
#include "foundation/text.h"
#include "foundation/digest.h"
#include "packages/package_list.h"

namespace {

constexpr int repetitions = 9;

double seconds_now()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median_seconds(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const double start = seconds_now();
        work();
        times.push_back(seconds_now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main()
{
    try {
        const kelvane::PackageList list = kelvane::read_package_list();
        std::size_t files = 0;
        for (const auto& record : list) files += record.files.size();
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < files; ++i)
            bytes += kelvane::load_payload(static_cast<std::uint16_t>(kelvane::first_package_file_resource + i)).size();
        std::printf("payload: %zu packages, %zu files, %zu bytes; median of %d runs each\n", list.size(), files, bytes,
                    repetitions);

        std::size_t sink = 0;
        const double reading = median_seconds([&] { sink += kelvane::read_package_list().size(); });
        const double baseline = median_seconds([&] {
            for (std::size_t i = 0; i < files; ++i)
                sink += kelvane::sha256_hex(
                            kelvane::load_payload(static_cast<std::uint16_t>(kelvane::first_package_file_resource + i)))
                            .size();
        });
        std::printf("read_package_list: %.2f ms\nload and hash each resource: %.2f ms\nratio: %.2f (target at most 1.50)\n",
                    reading * 1000, baseline * 1000, reading / baseline);
        return sink == 0 ? 1 : 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", kelvane::wide_to_utf8(kelvane::error_text(failure)).c_str());
        return 1;
    }
}
