// Times the full installation with package translation and the full restore of a project that
// takes all 16 packages of a shipped-size list from the registry (every package becomes a
// project-local copy), against a baseline that reads every file the installation leaves in the
// editor and the project, writes it once with plain file calls and hashes it once with the same
// SHA-256 service. Prints the medians, both ratios and the time of each phase, taken from the
// moments of the file-system changes. KELVANE_BENCH_WORLD=real pads every package of the project
// to the size its published release has (package-shapes.tsv), generated in each layout as the
// benchmark runs.
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "install/restore.h"
#include "foundation/payload.h"
#include "files/entries.h"
#include "foundation/digest.h"
#include "foundation/paths.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/system_calls.h"
#include "foundation/text.h"
#include "record/payload_targets.h"
#include "install/install.h"
#include "files/trees.h"
#include "foundation/thread_stack.h"
#include "foundation/work_pool.h"
#include "frontend/version_text.h"
#include "packages/inspection.h"
#include "packages/package_list.h"
#include "packages/project_packages.h"
#include "support/test_support.h"
#include "package_shapes.h"

namespace {

using namespace kelvane;

std::wstring environment(const wchar_t* name)
{
    wchar_t value[64];
    const DWORD length = GetEnvironmentVariableW(name, value, 64);
    return length > 0 && length < 64 ? std::wstring(value, length) : std::wstring();
}

// KELVANE_BENCH_WORLD=real: the packages at their real size (1.2 GB) instead of the translated files only.
const bool real_world = environment(L"KELVANE_BENCH_WORLD") == L"real";

// KELVANE_BENCH_RUNS chooses another number of runs (for a quick look; the medians need 7 or more on
// the small world, 3 or more on the real one).
int runs_wanted()
{
    const int wanted = _wtoi(environment(L"KELVANE_BENCH_RUNS").c_str());
    return wanted > 0 ? wanted : real_world ? 3 : 7;
}
const int runs = runs_wanted();

// KELVANE_BENCH_PROCESSES=only: only the operations each in a process of its own, with their peak
// working sets (for a quick look at memory; no baseline, no ratios).
const bool processes_only = environment(L"KELVANE_BENCH_PROCESSES") == L"only";

double now_seconds()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---- the moments of the changes, recorded by the test support's change table

using tests::ChangeCall;
using tests::RecordedChange;
constexpr int change_kinds = static_cast<int>(ChangeCall::set_attributes) + 1;
bool contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// One timed operation: its start and end, the changes it made and the calls it made through the
// file-system table.
struct Measured {
    double start = 0;
    double end = 0;
    std::vector<RecordedChange> changes;
    std::vector<long> counts;
    std::vector<std::pair<double, double>> working_set;  // (moment, bytes), sampled every 2 ms
};

// The working set of this process now, in bytes.
double working_set_now()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<double>(counters.WorkingSetSize);
}

// The index of the first recorded change, from `from` on, that satisfies `test`.
template <typename Test>
std::size_t first_change(const std::vector<RecordedChange>& changes, std::size_t from, Test test)
{
    for (std::size_t i = from; i < changes.size(); ++i)
        if (test(changes[i])) return i;
    return changes.size();
}

// Durations between the start, the given boundaries (indices into the changes) and the end.
std::vector<double> phase_times(const Measured& run, const std::vector<std::size_t>& boundaries)
{
    std::vector<double> times;
    double previous = run.start;
    for (std::size_t boundary : boundaries) {
        const double at = boundary < run.changes.size() ? run.changes[boundary].started : run.end;
        times.push_back(at - previous);
        previous = at;
    }
    times.push_back(run.end - previous);
    return times;
}

const std::vector<const char*> install_phases = {
    "validation, payload entries, package plan (lists, digests, reads)",
    "backup folder, translated copies prepared from the package cache",
    "saved copies, manifest written and read back",
    "commit: targets checked, replaced and verified",
    "commit: lock and list read, copies moved into Packages and digested",
    "status file",
};

// How far the working set rose above its value at the start, at most, between the start, the given
// boundaries and the end (the phases of phase_times), in bytes.
std::vector<double> phase_peaks(const Measured& run, const std::vector<std::size_t>& boundaries)
{
    std::vector<double> moments{run.start};
    for (std::size_t boundary : boundaries)
        moments.push_back(boundary < run.changes.size() ? run.changes[boundary].started : run.end);
    moments.push_back(run.end);
    const double base = run.working_set.empty() ? 0 : run.working_set.front().second;
    std::vector<double> peaks(moments.size() - 1, 0.0);
    for (const auto& [at, bytes] : run.working_set)
        for (std::size_t phase = 0; phase + 1 < moments.size(); ++phase)
            if (at >= moments[phase] && at < moments[phase + 1]) peaks[phase] = std::max(peaks[phase], bytes - base);
    return peaks;
}

std::vector<std::size_t> install_boundaries(const Measured& run)
{
    const std::vector<RecordedChange>& changes = run.changes;
    const std::size_t backup = 0;
    const std::size_t saved = first_change(changes, backup, [](const RecordedChange& c) {
        return c.call == ChangeCall::create_file &&
               (contains(c.path, L".original.new-") || contains(c.path, L"manifest.txt.new-"));
    });
    const std::size_t manifest = first_change(changes, saved, [](const RecordedChange& c) {
        return c.call == ChangeCall::move && contains(c.destination, L"\\manifest.txt");
    });
    const std::size_t moves = first_change(changes, manifest, [](const RecordedChange& c) {
        return c.call == ChangeCall::move && contains(c.path, L"\\prepared\\");
    });
    const std::size_t status = first_change(changes, manifest, [](const RecordedChange& c) {
        return c.call == ChangeCall::create_file && contains(c.path, L"status.txt.new-");
    });
    // the entry phase ends with the rename of the last target, the change just before the first
    // package move
    return {backup, saved, manifest + 1, moves - 1, status};
}

const std::vector<const char*> restore_phases = {
    "manifest read and checked, installed files and package copies digested",
    "package copies moved out of Packages and digested",
    "files restored or removed, and verified",
    "status file",
};

std::vector<std::size_t> restore_boundaries(const Measured& run)
{
    const std::size_t entries = first_change(run.changes, 0, [](const RecordedChange& c) {
        return c.call == ChangeCall::delete_file || (c.call == ChangeCall::create_file && !contains(c.path, L"status.txt"));
    });
    const std::size_t status = first_change(run.changes, 0, [](const RecordedChange& c) {
        return c.call == ChangeCall::create_file && contains(c.path, L"status.txt.new-");
    });
    return {0, entries, status};
}

// ---- how the flushes of an installation overlap in time

struct FlushOverlap {
    double summed = 0;   // seconds inside the flushes, added up
    double covered = 0;  // seconds with at least one flush in progress
    int most = 0;        // flushes in progress at once, at most
};

FlushOverlap flush_overlap(const std::vector<RecordedChange>& changes)
{
    std::vector<std::pair<double, int>> edges;  // an end sorts before a start at the same moment
    FlushOverlap overlap;
    for (const RecordedChange& change : changes) {
        if (change.call != ChangeCall::flush) continue;
        edges.emplace_back(change.started, 1);
        edges.emplace_back(change.started + change.seconds, -1);
        overlap.summed += change.seconds;
    }
    std::sort(edges.begin(), edges.end());
    int running = 0;
    double last = 0;
    for (const auto& [at, step] : edges) {
        if (running > 0) overlap.covered += at - last;
        running += step;
        overlap.most = std::max(overlap.most, running);
        last = at;
    }
    return overlap;
}

// ---- every call through the file-system table, counted (opens, queries and closes too)

enum CallKind { open_call, read_call, write_call, flush_call, set_information_call, file_information_call, final_path_call,
                volume_name_call, close_call, call_kinds };
const char* const counted_call_names[call_kinds] = {
    "NtCreateFile (opens and creations)", "ReadFile", "WriteFile", "FlushFileBuffers", "NtSetInformationFile (renames, deletions)",
    "GetFileInformationByHandleEx (attributes, listings)", "GetFinalPathNameByHandleW",
    "NtQueryInformationFile (names on the volume)", "CloseHandle"};
std::atomic<long> call_counts[call_kinds];
std::atomic<long long> call_ticks[call_kinds];  // time inside the calls, added up over the threads
FileSystemCalls counted_below;  // the table the counters forward to
// The counters' table, the benchmark's calls while they count; it stays, so that a handle opened
// through it may still be closed through it afterwards.
FileSystemCalls counted_table = real_file_system_calls();

// Counts one call of `kind` and adds the time inside it.
struct CountedCall {
    CallKind kind;
    LARGE_INTEGER start{};
    explicit CountedCall(CallKind counted) : kind(counted)
    {
        ++call_counts[kind];
        QueryPerformanceCounter(&start);
    }
    ~CountedCall()
    {
        LARGE_INTEGER end{};
        QueryPerformanceCounter(&end);
        call_ticks[kind] += end.QuadPart - start.QuadPart;
    }
};

NTSTATUS NTAPI count_open(PHANDLE a, ACCESS_MASK b, POBJECT_ATTRIBUTES c, PIO_STATUS_BLOCK d, PLARGE_INTEGER e, ULONG f,
                          ULONG g, ULONG h, ULONG i, PVOID j, ULONG k)
{
    const CountedCall counted(open_call);
    return counted_below.create_file(a, b, c, d, e, f, g, h, i, j, k);
}
BOOL WINAPI count_read(HANDLE a, LPVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e)
{
    const CountedCall counted(read_call);
    return counted_below.read_file(a, b, c, d, e);
}
BOOL WINAPI count_write(HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e)
{
    const CountedCall counted(write_call);
    return counted_below.write_file(a, b, c, d, e);
}
BOOL WINAPI count_flush(HANDLE a)
{
    const CountedCall counted(flush_call);
    return counted_below.flush_file_buffers(a);
}
NTSTATUS NTAPI count_set_information(HANDLE a, PIO_STATUS_BLOCK b, PVOID c, ULONG d, FILE_INFORMATION_CLASS e)
{
    const CountedCall counted(set_information_call);
    return counted_below.set_information_file(a, b, c, d, e);
}
BOOL WINAPI count_file_information(HANDLE a, FILE_INFO_BY_HANDLE_CLASS b, LPVOID c, DWORD d)
{
    const CountedCall counted(file_information_call);
    return counted_below.get_file_information(a, b, c, d);
}
DWORD WINAPI count_final_path(HANDLE a, LPWSTR b, DWORD c, DWORD d)
{
    const CountedCall counted(final_path_call);
    return counted_below.get_final_path(a, b, c, d);
}
NTSTATUS NTAPI count_volume_name(HANDLE a, PIO_STATUS_BLOCK b, PVOID c, ULONG d, FILE_INFORMATION_CLASS e)
{
    const CountedCall counted(volume_name_call);
    return counted_below.query_information_file(a, b, c, d, e);
}
BOOL WINAPI count_close(HANDLE a)
{
    const CountedCall counted(close_call);
    return counted_below.close_handle(a);
}

// Counts the calls made while it lives, on top of the test's calls.
struct CallCounting {
    std::vector<long>& counts;
    explicit CallCounting(std::vector<long>& into) : counts(into)
    {
        counted_below = tests::test_calls();
        for (auto& count : call_counts) count = 0;
        for (auto& ticks : call_ticks) ticks = 0;
        FileSystemCalls counted = counted_below;
        counted.create_file = count_open;
        counted.read_file = count_read;
        counted.write_file = count_write;
        counted.flush_file_buffers = count_flush;
        counted.set_information_file = count_set_information;
        counted.get_file_information = count_file_information;
        counted.get_final_path = count_final_path;
        counted.query_information_file = count_volume_name;
        counted.close_handle = count_close;
        counted_table = counted;
        tests::push_test_calls(counted_table);
    }
    ~CallCounting()
    {
        wait_for_deferred();
        tests::pop_test_calls(counted_table);
        counts.assign(std::begin(call_counts), std::end(call_counts));
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        for (const auto& ticks : call_ticks) counts.push_back(static_cast<long>(ticks * 1000000 / frequency.QuadPart));
    }
};

void print_counts(const char* operation, const std::vector<long>& counts)
{
    std::printf("%s, calls through the file-system table (first run; time inside them added up over the threads):\n",
                operation);
    for (int kind = 0; kind < call_kinds; ++kind)
        std::printf("  %8ld  %8.1f ms  %s\n", counts[kind], counts[call_kinds + kind] / 1000.0, counted_call_names[kind]);
}

Measured measure(const std::function<void()>& work)
{
    Measured measured;
    tests::FaultInjection recording;
    measured.working_set.reserve(1 << 20);
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            if (measured.working_set.size() < measured.working_set.capacity())
                measured.working_set.emplace_back(now_seconds(), working_set_now());
            Sleep(2);
        }
    });
    {
        const CallCounting counting(measured.counts);
        measured.start = now_seconds();
        work();
        measured.end = now_seconds();
    }
    done = true;
    sampler.join();
    measured.changes = recording.recorded();
    return measured;
}

// ---- layout

struct Layout {
    std::wstring unity;
    std::wstring project;
};

Layout lay_out(const std::wstring& root)
{
    Layout layout{append_path(root, L"Unity"), append_path(root, L"Project")};
    Folders folders(tests::test_context());
    create_folders(folders, append_path(layout.unity, L"Editor\\Data\\Localization"));
    CopyFileW(long_path(tests::fake_unity_exe(L"6000_4_4f1")).c_str(),
              long_path(append_path(layout.unity, L"Editor\\Unity.exe")).c_str(), TRUE);
    tests::copy_tree(canonical_absolute_path(utf8_to_wide(KELVANE_BENCH_PROJECT), tests::test_context()), layout.project);
    if (real_world) {
        static const std::map<std::string, bench::PackageShape> shapes =
            bench::read_package_shapes(canonical_absolute_path(utf8_to_wide(KELVANE_BENCH_SHAPES), tests::test_context()));
        std::uint32_t seed = 0;
        for (const PackageRecord& record : read_package_list()) {
            const auto shape = shapes.find(record.name);
            if (shape == shapes.end()) throw std::runtime_error("no measured shape for " + record.name);
            bench::pad_package(package_cache_folder(layout.project, record), shape->second, ++seed);
        }
    }
    return layout;
}

// A file the installation leaves: where it lies and its place in the baseline's folder.
struct LeftFile {
    std::wstring path;
    std::wstring relative;
    std::uint64_t size = 0;
};

// Every file below folder, with its place below `prefix`.
void list_tree(const std::wstring& folder, const std::wstring& prefix, std::vector<LeftFile>& files)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((long_path(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) throw_operation_error(L"Не удалось прочитать папку: " + folder);
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            list_tree(append_path(folder, name), prefix + name + L"\\", files);
        else
            files.push_back({append_path(folder, name), prefix + name,
                             (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// What the installation leaves in the editor and the project: the payload files and the translated
// package trees.
std::vector<LeftFile> files_left_behind(const Layout& layout)
{
    std::vector<LeftFile> left_behind;
    BackupManifest manifest;
    manifest.editor_folder = append_path(layout.unity, L"Editor");
    manifest.project_folder = layout.project;
    for (const PayloadFile& file : payload_files_to_write(manifest)) {
        const std::wstring target = target_path_in(manifest, target_of(file));
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(long_path(target).c_str(), GetFileExInfoStandard, &data);
        left_behind.push_back({target, L"payload\\" + last_component(target),
                               (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    }
    list_tree(append_path(layout.project, L"Packages"), L"Packages\\", left_behind);
    std::erase_if(left_behind, [](const LeftFile& file) { return file.relative == L"Packages\\packages-lock.json"; });
    return left_behind;
}

// ---- the baseline: every file the installation leaves, read, written once and hashed once

constexpr DWORD baseline_run_size = 1 << 20;

void plain_copy(const LeftFile& file, const std::wstring& path, Bytes& buffer, Sha256Hasher& hasher)
{
    HANDLE source = CreateFileW(long_path(file.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) throw_operation_error(L"Нет доступа для чтения: " + file.path);
    HANDLE copy = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (copy == INVALID_HANDLE_VALUE) {
        CloseHandle(source);
        throw_operation_error(L"Нет доступа для записи: " + path);
    }
    bool ok = true;
    for (;;) {
        DWORD read = 0;
        DWORD written = 0;
        if (!ReadFile(source, buffer.data(), baseline_run_size, &read, nullptr)) ok = false;
        if (!ok || read == 0) break;
        hasher.add(buffer.data(), read);
        if (!WriteFile(copy, buffer.data(), read, &written, nullptr) || written != read) ok = false;
    }
    CloseHandle(copy);
    CloseHandle(source);
    if (!ok) throw_operation_error(L"Ошибка копирования: " + path);
}

void plain_folders(const std::wstring& path)
{
    const std::wstring parent = parent_path(path);
    if (GetFileAttributesW(long_path(parent).c_str()) != INVALID_FILE_ATTRIBUTES) return;
    plain_folders(parent);
    CreateDirectoryW(long_path(parent).c_str(), nullptr);
}

double baseline_run(const std::wstring& root, const std::vector<LeftFile>& files)
{
    const double start = now_seconds();
    Bytes buffer(baseline_run_size);
    std::size_t sink = 0;
    for (const LeftFile& file : files) {
        const std::wstring path = append_path(root, file.relative);
        plain_folders(path);
        Sha256Hasher hasher;
        plain_copy(file, path, buffer, hasher);
        sink += hasher.finish().size();
    }
    const double end = now_seconds();
    return sink == 0 ? 0 : end - start;
}

// Deletes a layout that has done its work (the real one takes gigabytes); what cannot be deleted
// stays.
void remove_layout(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((long_path(folder) + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = append_path(folder, name);
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                remove_layout(path);
                continue;
            }
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
                SetFileAttributesW(long_path(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(long_path(path).c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(long_path(folder).c_str());
}

std::wstring fresh_folder(const std::wstring& base, const std::wstring& name)
{
    const std::wstring folder = append_path(base, name);
    Folders folders(tests::test_context());
    create_folders(folders, folder);
    return folder;
}

// Seconds spent inside the real calls of each kind.
std::vector<double> calls_split(const std::vector<RecordedChange>& made)
{
    std::vector<double> split(change_kinds, 0.0);
    for (const RecordedChange& change : made) split[static_cast<int>(change.call)] += change.seconds;
    return split;
}

std::vector<const char*> call_names()
{
    std::vector<const char*> names;
    for (int kind = 0; kind < change_kinds; ++kind) names.push_back(tests::change_call_name(static_cast<ChangeCall>(kind)));
    return names;
}

void print_split(const char* title, const std::vector<const char*>& names, const std::vector<std::vector<double>>& splits)
{
    std::printf("%s, median of each phase:\n", title);
    for (std::size_t phase = 0; phase < names.size(); ++phase) {
        std::vector<double> values;
        for (const auto& split : splits) values.push_back(split[phase]);
        std::printf("  %8.1f ms  %s\n", median(values) * 1000, names[phase]);
    }
}

void print_peaks(const char* title, const std::vector<const char*>& names, const std::vector<std::vector<double>>& peaks)
{
    std::printf("%s (recorded run, in the benchmark's process), working set above its start, at most, median of each phase:\n",
                title);
    for (std::size_t phase = 0; phase < names.size(); ++phase) {
        std::vector<double> values;
        for (const auto& peak : peaks) values.push_back(peak[phase]);
        std::printf("  %8.2f MB  %s\n", median(values) / 1048576, names[phase]);
    }
}

double seconds_of(const std::function<void()>& work)
{
    const double start = now_seconds();
    work();
    return now_seconds() - start;
}

// What the building blocks of the apply step cost on the largest package of the list, and a few
// single calls, in a fresh layout: where the time of the phases goes.
void print_building_blocks(const std::wstring& base)
{
    const Layout layout = lay_out(fresh_folder(base, L"blocks"));
    // as an operation runs them: with its folders held
    Folders folders(tests::test_context(), {layout.unity, layout.project});
    const PackageList list = read_package_list();
    const PackageRecord* largest = &list.front();
    for (const PackageRecord& record : list)
        if (record.files.size() > largest->files.size()) largest = &record;
    const std::wstring cache = package_cache_folder(layout.project, *largest);
    const std::wstring copy = append_path(layout.project, L"KelvaneBackups\\copy");
    const double files = static_cast<double>(largest->files.size());
    std::printf("building blocks on %s (%zu files), the folders held:\n", largest->name.c_str(), largest->files.size());
    std::printf("  %8.1f ms  read_package_list (parse, verify all resources)\n",
                seconds_of([] { read_package_list(); }) * 1000);
    std::printf("  %8.1f ms  compare_package_folder\n",
                seconds_of([&] { compare_package_folder(folders, *largest, cache); }) * 1000);
    std::printf("  %8.1f ms  copy_tree_verified\n",
                seconds_of([&] { copy_tree_verified(folders, cache, copy); }) * 1000);
    std::printf("  %8.1f ms  tree_digest\n",
                seconds_of([&] { tree_digest(folders, copy); }) * 1000);
    std::vector<Bytes> translated;
    for (const PackageFileRecord& file : largest->files)
        translated.push_back(load_payload(static_cast<std::uint16_t>(file.resource_id)));
    const double writes = seconds_of([&] {
        for (std::size_t i = 0; i < translated.size(); ++i)
            replace_file_verified(folders, package_file_path(copy, largest->files[i].relative_path), translated[i]);
    });
    std::printf("  %8.1f ms  replace_file_verified of every translated file\n", writes * 1000);
    const double pooled_writes = seconds_of([&] {
        for_each_index(translated.size(), [&](std::size_t i) {
            replace_file_verified(folders, package_file_path(copy, largest->files[i].relative_path), translated[i]);
        });
    });
    std::printf("  %8.1f ms  the same writes on the pool\n", pooled_writes * 1000);
    const std::wstring second_copy = append_path(layout.project, L"KelvaneBackups\\second");
    std::printf("  %8.1f ms  copy_tree_verified of the copy\n",
                seconds_of([&] { copy_tree_verified(folders, copy, second_copy); }) * 1000);
    const std::wstring deep = package_file_path(copy, largest->files.back().relative_path);
    constexpr int calls = 200;
    std::printf("single calls on %s:\n", wide_to_utf8(deep).c_str());
    std::printf("  %8.1f us  GetFileAttributesW\n", seconds_of([&] {
                    for (int i = 0; i < calls; ++i) GetFileAttributesW(long_path(deep).c_str());
                }) / calls * 1e6);
    std::printf("  %8.1f us  require_plain_path\n",
                seconds_of([&] { for (int i = 0; i < calls; ++i) require_plain_path(folders, deep); }) / calls * 1e6);
    std::printf("  %8.1f us  read_file_bytes\n",
                seconds_of([&] { for (int i = 0; i < calls; ++i) read_file_bytes(folders, deep); }) / calls * 1e6);
    std::printf("  %8.1f us  file_state_digest\n",
                seconds_of([&] { for (int i = 0; i < calls; ++i) file_state_digest(folders, deep); }) / calls * 1e6);
    std::printf("  %8.1f us  replace_file_verified\n", writes / files * 1e6);
}

// ---- an operation in a process of its own: its time and its peak working set

// The peak working set of this process so far, in bytes.
double peak_working_set()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<double>(counters.PeakWorkingSetSize);
}

// Runs in the child: `install <Unity> <project>`, `restore <backup>`, `inspect <project>` or `version`
// (what the program does to answer --version: the text made, its catalogue's digest included),
// then writes "<seconds> <peak working set> <backup folder>" into the result file (the last argument).
int child(const std::vector<std::wstring>& arguments)
{
    const std::wstring& what = arguments.at(0);
    std::wstring backup;
    const double start = now_seconds();
    if (what == L"install")
        backup = run_install(InstallRequest{arguments.at(1), arguments.at(2), false, true}, tests::test_context()).backup_folder;
    else if (what == L"restore")
        run_restore(arguments.at(1), tests::test_context());
    else if (what == L"inspect")
        run_inspect_packages(arguments.at(1), tests::test_context());
    else if (what == L"version")
        version_text();
    const double seconds = now_seconds() - start;
    std::ofstream(std::filesystem::path(arguments.back()), std::ios::binary)
        << seconds << " " << peak_working_set() << " " << wide_to_utf8(backup);
    return 0;
}

struct ChildRun {
    double seconds = 0;
    double peak = 0;  // bytes
    std::wstring backup;
};

ChildRun run_child(const std::wstring& base, const std::vector<std::wstring>& arguments)
{
    wchar_t program[MAX_PATH + 1];
    GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    const std::wstring result = append_path(base, L"child-" + new_guid_text(L"GUID") + L".txt");
    std::wstring command = L"\"" + std::wstring(program) + L"\" --child";
    for (const std::wstring& argument : arguments) command += L" \"" + argument + L"\"";
    command += L" \"" + result + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw_operation_error(L"Не удалось запустить: " + command);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::ifstream in{std::filesystem::path(result), std::ios::binary};
    ChildRun run;
    std::string backup;
    if (code != 0 || !(in >> run.seconds >> run.peak)) throw_operation_error(L"Дочерний запуск не удался: " + command);
    std::getline(in >> std::ws, backup);
    run.backup = utf8_to_wide(backup);
    return run;
}

int run()
{
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring base = canonical_absolute_path(append_path(temp, L"kelvane-install-bench-" + new_guid_text(L"GUID")), tests::test_context());
    {
        Folders folders(tests::test_context());
        create_folders(folders, base);
    }

    std::vector<double> install_times, restore_times, baseline_times, inspect_times;
    std::vector<std::vector<double>> install_splits, restore_splits, install_calls, restore_calls, install_peaks,
        restore_peaks;
    std::vector<long> install_counts, restore_counts;
    std::vector<FlushOverlap> install_flushes;
    for (int run_index = 0; run_index < (processes_only ? 0 : runs); ++run_index) {
        // timed as the program runs: nothing recorded or counted; between the installation and the
        // restore, the baseline copies what the installation left
        {
            const std::wstring folder = fresh_folder(base, L"timed" + std::to_wstring(run_index));
            const Layout layout = lay_out(folder);
            inspect_times.push_back(seconds_of([&] { run_inspect_packages(layout.project, tests::test_context()); }));
            std::wstring backup;
            install_times.push_back(seconds_of([&] {
                backup = run_install(InstallRequest{layout.unity, layout.project, false, true}, tests::test_context()).backup_folder;
            }));
            const std::vector<LeftFile> left_behind = files_left_behind(layout);
            const std::wstring baseline_folder = fresh_folder(base, L"baseline" + std::to_wstring(run_index));
            baseline_times.push_back(baseline_run(baseline_folder, left_behind));
            remove_layout(baseline_folder);
            restore_times.push_back(seconds_of([&] { run_restore(backup, tests::test_context()); }));
            remove_layout(folder);
            std::printf("run %d: install %.1f ms, restore %.1f ms, baseline %.1f ms\n", run_index,
                        install_times.back() * 1000, restore_times.back() * 1000, baseline_times.back() * 1000);
            if (run_index == 0) {
                std::uint64_t bytes = 0;
                for (const LeftFile& file : left_behind) bytes += file.size;
                std::printf("installation leaves %zu files, %llu bytes\n", left_behind.size(),
                            static_cast<unsigned long long>(bytes));
            }
            std::fflush(stdout);
        }
        // the same again with every change recorded and every call counted, for the phases (on the
        // real world in the first round only: its layouts take minutes each)
        if (real_world && run_index > 0) continue;
        const std::wstring folder = fresh_folder(base, L"run" + std::to_wstring(run_index));
        const Layout layout = lay_out(folder);
        std::wstring backup;
        const Measured install = measure(
            [&] { backup = run_install(InstallRequest{layout.unity, layout.project, false, true}, tests::test_context()).backup_folder; });
        if (install_counts.empty()) install_counts = install.counts;
        install_splits.push_back(phase_times(install, install_boundaries(install)));
        install_peaks.push_back(phase_peaks(install, install_boundaries(install)));
        install_calls.push_back(calls_split(install.changes));
        install_flushes.push_back(flush_overlap(install.changes));
        const Measured restore = measure([&] { run_restore(backup, tests::test_context()); });
        if (restore_counts.empty()) restore_counts = restore.counts;
        restore_splits.push_back(phase_times(restore, restore_boundaries(restore)));
        restore_peaks.push_back(phase_peaks(restore, restore_boundaries(restore)));
        restore_calls.push_back(calls_split(restore.changes));
        remove_layout(folder);
        std::printf("run %d, recorded and counted: install %.1f ms (%zu file-system changes), restore %.1f ms\n",
                    run_index, (install.end - install.start) * 1000, install.changes.size(),
                    (restore.end - restore.start) * 1000);
        std::fflush(stdout);
    }
    // the same operations, each in a process of its own, with its peak working set
    std::vector<double> child_install, child_restore, child_inspect, install_peak, restore_peak, version_peak;
    for (int run_index = 0; run_index < runs; ++run_index) {
        const Layout layout = lay_out(fresh_folder(base, L"process" + std::to_wstring(run_index)));
        child_inspect.push_back(run_child(base, {L"inspect", layout.project}).seconds);
        const ChildRun install = run_child(base, {L"install", layout.unity, layout.project});
        child_install.push_back(install.seconds);
        install_peak.push_back(install.peak);
        const ChildRun restore = run_child(base, {L"restore", install.backup});
        child_restore.push_back(restore.seconds);
        restore_peak.push_back(restore.peak);
        version_peak.push_back(run_child(base, {L"version"}).peak);
        remove_layout(parent_path(layout.unity));
    }
    if (!real_world && !processes_only) print_building_blocks(base);
    remove_layout(base);
    if (processes_only) {
        std::printf("%s world, each in a process of its own, median of %d runs: --install --packages %.1f ms, "
                    "peak %.2f MB; --restore %.1f ms, peak %.2f MB; --inspect-packages %.1f ms; "
                    "the program answering --version: peak %.2f MB\n",
                    real_world ? "real-size" : "small", runs, median(child_install) * 1000, median(install_peak) / 1048576,
                    median(child_restore) * 1000, median(restore_peak) / 1048576, median(child_inspect) * 1000,
                    median(version_peak) / 1048576);
        return 0;
    }

    const double install = median(install_times);
    const double restore = median(restore_times);
    const double baseline = median(baseline_times);
    // the targets: on the small world install 3.0, restore 1.0, inspection 0.4 times the baseline and
    // a peak working set of 30 MB; on the real one install 2.0, restore 0.5 times the baseline and a
    // peak working set of at most 16 MB above the program's own answering --version
    const double install_target = real_world ? 2.0 : 3.0;
    const double restore_target = real_world ? 0.5 : 1.0;
    const double version = median(version_peak) / 1048576;
    const double peak_target = real_world ? version + 16 : 30;
    const char* const inspect_target = real_world ? "" : " (target at most 0.4)";
    std::printf("%s world, median of %d runs each\n", real_world ? "real-size" : "small", runs);
    std::printf("baseline (reads, plain writes, one hash each): %8.1f ms\n", baseline * 1000);
    std::printf("--install --packages:                   %8.1f ms   ratio %.2f (target at most %.1f)\n", install * 1000,
                install / baseline, install_target);
    std::printf("--restore:                              %8.1f ms   ratio %.2f (target at most %.1f)\n", restore * 1000,
                restore / baseline, restore_target);
    std::printf("--inspect-packages:                     %8.1f ms   ratio %.2f%s\n", median(inspect_times) * 1000,
                median(inspect_times) / baseline, inspect_target);
    std::printf("each in a process of its own (time inside the process, peak working set):\n");
    std::printf("  --install --packages  %8.1f ms   ratio %.2f (target at most %.1f)   peak %.2f MB (target at most %.1f)\n",
                median(child_install) * 1000, median(child_install) / baseline, install_target,
                median(install_peak) / 1048576, peak_target);
    std::printf("  --restore             %8.1f ms   ratio %.2f (target at most %.1f)   peak %.2f MB (target at most %.1f)\n",
                median(child_restore) * 1000, median(child_restore) / baseline, restore_target,
                median(restore_peak) / 1048576, peak_target);
    std::printf("  --inspect-packages    %8.1f ms   ratio %.2f%s\n", median(child_inspect) * 1000,
                median(child_inspect) / baseline, inspect_target);
    std::printf("  the program answering --version: peak %.1f MB\n", version);
    {
        std::vector<double> summed, covered, most;
        for (const FlushOverlap& overlap : install_flushes) {
            summed.push_back(overlap.summed);
            covered.push_back(overlap.covered);
            most.push_back(overlap.most);
        }
        std::printf("install flushes: %.1f ms inside them added up, %.1f ms with at least one in progress "
                    "(%.2f at once on average), at most %.0f at once\n",
                    median(summed) * 1000, median(covered) * 1000, median(summed) / median(covered), median(most));
    }
    print_split("install", install_phases, install_splits);
    print_split("restore", restore_phases, restore_splits);
    print_peaks("install", install_phases, install_peaks);
    print_peaks("restore", restore_phases, restore_peaks);
    print_split("install, time inside the change calls", call_names(), install_calls);
    print_split("restore, time inside the change calls", call_names(), restore_calls);
    print_counts("install", install_counts);
    print_counts("restore", restore_counts);
    return 0;
}

}  // namespace

int main()
{
    // as the program's entry point does: a child then holds what the program's process holds
    give_back_stack_below_caller();
    try {
        int count = 0;
        wchar_t** given = CommandLineToArgvW(GetCommandLineW(), &count);
        std::vector<std::wstring> arguments(given + std::min(count, 1), given + count);
        LocalFree(given);
        if (!arguments.empty() && arguments.front() == L"--child")
            return child(std::vector<std::wstring>(arguments.begin() + 1, arguments.end()));
        return run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", wide_to_utf8(error_text(failure)).c_str());
        return 1;
    }
}
