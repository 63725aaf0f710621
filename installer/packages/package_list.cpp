#include "packages/package_list.h"

#include <algorithm>
#include <filesystem>

#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"

namespace kelvane {

namespace {

// A file path inside a package folder: relative, no root, already in its lexically normal form
// (separators of either kind, runs of them count as one), not leaving the folder, no colon.
bool is_package_relative_path(const std::wstring& text)
{
    if (text.empty() || text.find(L':') != std::wstring::npos) return false;
    const std::filesystem::path path(text);
    if (path.has_root_name() || path.has_root_directory()) return false;
    const std::filesystem::path normal = path.lexically_normal();
    if (!std::equal(path.begin(), path.end(), normal.begin(), normal.end())) return false;
    return path.begin()->native() != L"..";
}

}  // namespace

bool is_accepted_state(const PackageFileRecord& file, const std::string& digest)
{
    return std::find(file.accepted_sha256.begin(), file.accepted_sha256.end(), digest) != file.accepted_sha256.end();
}

std::string package_file_key(const PackageRecord& record, const PackageFileRecord& file)
{
    std::string relative = wide_to_utf8(file.relative_path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return record.name + "/" + relative;
}

const PackageRecord* find_package_record(const PackageList& list, const std::string& name)
{
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const PackageRecord& record) { return record.name == name; });
    return found == list.end() ? nullptr : &*found;
}

std::vector<std::string> split_fields(std::string_view text, char delimiter)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            break;
        }
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

namespace {

// Parses the lines of a package list into `list` (which keeps what the lines before a failure gave);
// `check` verifies each translated file as its line is read.
void parse_lines(std::string_view text, PackageList& list, const std::function<void(const PackageFileRecord&)>& check)
{
    const std::vector<std::string> lines = split_fields(text, '\n');
    if (lines.empty() || lines.front() != package_list_magic)
        throw_operation_error(messages::package_list_unreadable);

    std::int32_t expected = first_package_file_resource;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        std::vector<std::string> fields = split_fields(lines[index], '\t');
        if (fields.size() == 5 && fields[0] == "P") {
            list.push_back(PackageRecord{std::move(fields[1]), std::move(fields[2]), std::move(fields[3]),
                                         std::move(fields[4]), {}});
            continue;
        }
        if (fields.size() != 6 || fields[0] != "F" || fields[3] != std::to_string(expected))
            throw_operation_error(messages::package_file_list_damaged);
        // the list being read is ours to change
        auto* record = const_cast<PackageRecord*>(find_package_record(list, fields[1]));
        if (record == nullptr) throw_operation_error(messages::unknown_embedded_package);
        std::wstring relative_path = utf8_to_wide(fields[2]);
        if (!is_package_relative_path(relative_path)) throw_operation_error(messages::invalid_package_file_path);
        PackageFileRecord file{std::move(relative_path), expected, std::move(fields[4]), split_fields(fields[5], ',')};
        check(file);
        record->files.push_back(std::move(file));
        ++expected;
    }
    if (list.empty() || expected == first_package_file_resource) throw_operation_error(messages::package_list_empty);
}

}  // namespace

PackageList parse_package_list(std::string_view text, const std::function<std::string(std::uint16_t)>& resource_digest)
{
    PackageList list;
    parse_lines(text, list, [&](const PackageFileRecord& file) {
        if (resource_digest(static_cast<std::uint16_t>(file.resource_id)) != file.translated_sha256)
            throw_operation_error(messages::embedded_package_file_damaged + file.relative_path);
    });
    return list;
}

UncheckedPackageList read_unchecked_package_list()
{
    UncheckedPackageList read;
    // read where it lies in the image, as the translated files below
    const std::string_view text = payload_view(package_list_resource);
    try {
        parse_lines(text, read.list, [](const PackageFileRecord&) {});
    } catch (...) {
        read.failure = std::current_exception();
    }
    for (const PackageRecord& record : read.list)
        for (const PackageFileRecord& file : record.files) read.translated_files.push_back(&file);
    std::sort(read.translated_files.begin(), read.translated_files.end(),
              [](const PackageFileRecord* a, const PackageFileRecord* b) { return a->resource_id < b->resource_id; });
    return read;
}

void check_translated_file(const PackageFileRecord& file)
{
    if (sha256_hex(payload_view(static_cast<std::uint16_t>(file.resource_id))) != file.translated_sha256)
        throw_operation_error(messages::embedded_package_file_damaged + file.relative_path);
}

void raise_package_list_failure(const UncheckedPackageList& read, const std::vector<Outcome<void>>& checks)
{
    for (const Outcome<void>& check : checks) check.raise();
    if (read.failure) std::rethrow_exception(read.failure);
}

void check_package_list(const UncheckedPackageList& read)
{
    // the translated files are hashed on the pool
    raise_package_list_failure(read, outcomes_of<void>(read.translated_files.size(), [&](std::size_t i) {
                                   check_translated_file(*read.translated_files[i]);
                               }));
}

PackageList read_package_list()
{
    UncheckedPackageList read = read_unchecked_package_list();
    check_package_list(read);
    return std::move(read.list);
}

}  // namespace kelvane
