#include "packages/apply.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string_view>
#include <thread>
#include <vector>

#include "files/folders.h"
#include "files/replace.h"
#include "files/trees.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"
#include "foundation/work_pool.h"
#include "packages/package_list.h"
#include "packages/project_packages.h"

namespace kelvane {

namespace {

const PackageRecord& listed_package(const PackageList& list, const std::string& name)
{
    if (const PackageRecord* record = find_package_record(list, name)) return *record;
    throw_operation_error(messages::package_sources_changed + utf8_to_wide(name));
}

// A relative path of a package folder as the file system compares names: one separator, no case.
std::wstring name_key(std::wstring relative)
{
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    if (!relative.empty()) CharUpperBuffW(relative.data(), static_cast<DWORD>(relative.size()));
    return relative;
}

// The digest of each file of a tree's content whose name key is `wanted`, by that key (of two
// files with one key, the first in the walk).
std::map<std::wstring, const Sha256Digest*> digests_by_name(const TreeContent& content,
                                                            const std::function<bool(const std::wstring& key)>& wanted)
{
    std::map<std::wstring, const Sha256Digest*> found;
    for (const TreeFile& file : content.files) {
        std::wstring key = name_key(utf8_to_wide(file.relative));
        if (wanted(key)) found.emplace(std::move(key), &file.digest);
    }
    return found;
}

// The state digest of every file of the record ("-" for one the tree lacks) in the copy whose
// content was read while it was made.
std::vector<Outcome<std::string>> record_state_digests(const PackageRecord& record,
                                                       const std::map<std::wstring, const Sha256Digest*>& found)
{
    std::vector<Outcome<std::string>> digests(record.files.size());
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const auto digest = found.find(name_key(package_relative_path(record.files[i].relative_path)));
        digests[i].value = digest == found.end() ? std::string("-") : text_of_digest(*digest->second);
    }
    return digests;
}

// Writes the translation of every file the translation adds to the package (absent from the copy)
// into the prepared copy, on the pool, each from the payload where it lies in the image; the failures
// are judged in list order, so the one raised is the one writing them one after another would have
// met first.
void add_translated_files(Folders& folders, const PackageRecord& record, const std::wstring& prepared,
                          const std::vector<Outcome<std::string>>& digests)
{
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < record.files.size(); ++i)
        if (*digests[i].value == "-" && *digests[i].value != record.files[i].translated_sha256) pending.push_back(i);
    const std::vector<Outcome<void>> written = outcomes_of<void>(pending.size(), [&](std::size_t p) {
        const PackageFileRecord& file = record.files[pending[p]];
        replace_file_verified(folders, package_file_path(prepared, file.relative_path),
                              payload_view(static_cast<std::uint16_t>(file.resource_id)));
    });
    for (const Outcome<void>& write : written) write.raise();
}

// The digest of what a translated copy holds in one file, written into it and read back, under the
// file's name key (UTF-8). A copy holds thousands: the keys lie side by side in one text, each
// digest is its 32 bytes.
struct WrittenFile {
    std::uint32_t key_at = 0;  // in WrittenDigests::keys
    std::uint32_t key_size = 0;
    Sha256Digest digest{};
};
// Sorted by key, one file to a key.
struct WrittenDigests {
    std::string keys;
    std::vector<WrittenFile> files;

    std::string_view key_of(const WrittenFile& file) const { return std::string_view(keys).substr(file.key_at, file.key_size); }
    void add(const std::wstring& key, const Sha256Digest& digest)
    {
        const std::string text = wide_to_utf8(key);
        files.push_back(WrittenFile{static_cast<std::uint32_t>(keys.size()), static_cast<std::uint32_t>(text.size()), digest});
        keys += text;
    }
    // the first file of that key or later, in order
    std::vector<WrittenFile>::const_iterator lower_bound(std::vector<WrittenFile>::const_iterator begin,
                                                         std::vector<WrittenFile>::const_iterator end, std::string_view key) const
    {
        return std::lower_bound(begin, end, key, [&](const WrittenFile& file, std::string_view k) { return key_of(file) < k; });
    }
    void sort_by_key(bool stable)
    {
        const auto before = [&](const WrittenFile& a, const WrittenFile& b) { return key_of(a) < key_of(b); };
        if (stable)
            std::stable_sort(files.begin(), files.end(), before);
        else
            std::sort(files.begin(), files.end(), before);
    }
};

// The written file of that name key, or null.
const WrittenFile* written_file(const WrittenDigests& written, const std::wstring& key)
{
    const std::string text = wide_to_utf8(key);
    const auto found = written.lower_bound(written.files.begin(), written.files.end(), text);
    return found != written.files.end() && written.key_of(*found) == text ? &*found : nullptr;
}

// A digest in the form WrittenFile keeps; a digest of any other form is no check the copy passes.
Sha256Digest digest_bytes(const std::string& digest, const std::wstring& package)
{
    Sha256Digest bytes{};
    if (!digest_of_text(digest, bytes)) throw_operation_error(messages::package_translation_check_failed + package);
    return bytes;
}

// The translated copy with its identity as its folder listings show it (`listed`), and its tree
// digest from the digests of what was written into it and verified: the listing must hold exactly
// those files.
void record_translated_copy(PackageCopyRequest& request, const TreeIdentity& identity, const WrittenDigests& written)
{
    const std::wstring name = utf8_to_wide(request.package_name);
    std::size_t files = 0;
    request.translated_tree_digest = tree_digest_of(identity, [&](const std::string& relative) {
        const WrittenFile* file = written_file(written, name_key(utf8_to_wide(relative)));
        if (file == nullptr) throw_operation_error(messages::package_translation_check_failed + name);
        ++files;
        return file->digest;
    });
    if (files != written.files.size()) throw_operation_error(messages::package_translation_check_failed + name);
    request.translated_identity = identity_digest(identity);
}

// Makes the translated copy of a package straight from its source, which stays as it is: the
// source is read once, each file written into the preparation folder as it is read (a file of the
// record written translated) and read back; what that reading found must be the build the
// translation was made for. The files the translation adds are then written. Returns the digests
// of what the copy holds.
WrittenDigests prepare_package_copy(Folders& folders, PackageCopyRequest& request, const PackageRecord& record,
                                    const BackupLayout& layout)
{
    const std::wstring name = utf8_to_wide(request.package_name);
    std::map<std::wstring, ReplacedContent> translations;
    for (const PackageFileRecord& file : record.files)
        translations.emplace(name_key(package_relative_path(file.relative_path)),
                             ReplacedContent{payload_view(static_cast<std::uint16_t>(file.resource_id)),
                                             file.translated_sha256});
    const ContentInstead translated = [&](const std::string& relative) -> const ReplacedContent* {
        const auto translation = translations.find(name_key(utf8_to_wide(relative)));
        return translation == translations.end() ? nullptr : &translation->second;
    };
    const std::wstring prepared = layout.prepared_package(name);
    const TreeContent source = copy_tree_content_verified(folders, request.source_folder, prepared, translated);
    request.source_tree_digest = source.digest;

    // what the source holds, as the copy read it, compared with the record
    const std::wstring package_json_key = name_key(L"package.json");
    const std::map<std::wstring, const Sha256Digest*> found = digests_by_name(
        source, [&](const std::wstring& key) { return key == package_json_key || translations.count(key) != 0; });
    const auto package_json = found.find(package_json_key);
    if (package_json == found.end() || text_of_digest(*package_json->second) != record.package_json_sha256)
        throw_operation_error(messages::package_sources_changed + name);
    const std::vector<Outcome<std::string>> digests = record_state_digests(record, found);
    if (!folder_state_of(record, digests).changed_files.empty())
        throw_operation_error(messages::package_sources_changed + name);
    add_translated_files(folders, record, prepared, digests);

    // every file of the copy under its name key (of two files with one key, the later in the walk),
    // then each file the translation added where the copy has none of that key
    WrittenDigests written;
    written.files.reserve(source.files.size() + record.files.size());
    for (const TreeFile& file : source.files) {
        const std::wstring key = name_key(utf8_to_wide(file.relative));
        const auto translation = translations.find(key);
        written.add(key, translation == translations.end() ? file.digest : digest_bytes(translation->second.digest, name));
    }
    written.sort_by_key(true);
    const auto same_key = [&](const WrittenFile& a, const WrittenFile& b) { return written.key_of(a) == written.key_of(b); };
    std::size_t copied = 0;
    for (std::size_t i = 0; i < written.files.size(); ++i)
        if (i + 1 == written.files.size() || !same_key(written.files[i + 1], written.files[i]))
            written.files[copied++] = written.files[i];
    written.files.resize(copied);
    for (const PackageFileRecord& file : record.files) {
        const std::wstring key = name_key(package_relative_path(file.relative_path));
        const std::string text = wide_to_utf8(key);
        const auto end = written.files.cbegin() + static_cast<std::ptrdiff_t>(copied);
        const auto there = written.lower_bound(written.files.cbegin(), end, text);
        const bool added_before =
            std::any_of(end, written.files.cend(), [&](const WrittenFile& added) { return written.key_of(added) == text; });
        if ((there == end || written.key_of(*there) != text) && !added_before)
            written.add(key, digest_bytes(file.translated_sha256, name));
    }
    written.sort_by_key(false);
    written.files.shrink_to_fit();
    written.keys.shrink_to_fit();
    return written;
}

}  // namespace

void apply_package_translations(Folders& folders, BackupManifest& manifest, const PackageList& list,
                                const BackupLayout& layout, const ProgressSink& progress)
{
    const std::size_t count = manifest.package_copies.size();
    if (count == 0) return;
    // The folder the copies go into is made first: the packages are prepared side by side.
    create_folders(folders, parent_path(layout.prepared_package(L"-")));
    // Each package is prepared in its own order (copied, compared, translated) by
    // one thread, the largest first so that none is left to run alone at the end; the failures are
    // judged in list order, so the one raised is the one preparing them one after another meets first.
    std::vector<std::size_t> order(count);
    for (std::size_t c = 0; c < count; ++c) order[c] = c;
    const auto files_of = [&](std::size_t c) {
        const PackageRecord* record = find_package_record(list, manifest.package_copies[c].package_name);
        return record == nullptr ? 0 : record->files.size();
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return files_of(a) > files_of(b); });
    // progress goes out from the thread of the operation only, naming the package it takes up
    const std::thread::id operation_thread = std::this_thread::get_id();
    std::atomic<std::size_t> prepared{0};
    const auto name_of = [&](std::size_t t) { return utf8_to_wide(manifest.package_copies[order[t]].package_name); };
    report_progress(progress, ProgressStep::preparing_packages, 0, count, name_of(0));
    std::vector<Outcome<WrittenDigests>> outcomes(count);
    for_each_index(count, [&](std::size_t t) {
        if (t != 0 && std::this_thread::get_id() == operation_thread)
            report_progress(progress, ProgressStep::preparing_packages, prepared.load(), count, name_of(t));
        PackageCopyRequest& request = manifest.package_copies[order[t]];
        outcomes[order[t]] = outcome_of<WrittenDigests>(
            [&] { return prepare_package_copy(folders, request, listed_package(list, request.package_name), layout); });
        // the source stays as it is and is not read again: its folders are no longer held
        folders.release(request.source_folder);
        ++prepared;
    });
    // The copies are listed for their identities side by side once every file written into them is
    // closed (a file system may update a file's listed size and times at its close), each listing
    // recorded by the worker that made it; each copy is judged after its own preparation, in list
    // order.
    wait_for_deferred();
    const std::vector<Outcome<void>> recorded = outcomes_of<void>(count, [&](std::size_t c) {
        if (outcomes[c].failed()) return;
        PackageCopyRequest& request = manifest.package_copies[c];
        const TreeIdentity identity = tree_identities(folders, {layout.prepared_package(utf8_to_wide(request.package_name))})[0].get();
        record_translated_copy(request, identity, *outcomes[c].value);
    });
    for (std::size_t c = 0; c < count; ++c) {
        outcomes[c].get();
        recorded[c].raise();
    }
}

}  // namespace kelvane
