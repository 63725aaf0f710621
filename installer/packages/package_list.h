// The embedded package list (resource 104, "KELVANE-PACKAGES-1") and its translated files.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/work_pool.h"

namespace kelvane {

// One F line: a translated file of a package.
struct PackageFileRecord {
    std::wstring relative_path;            // inside the package folder, as written in the list
    std::int32_t resource_id = 0;          // data resource holding the translated file
    std::string translated_sha256;         // digest of the translated file
    std::vector<std::string> accepted_sha256;  // states that may be replaced; "-" = may be absent
};

// One P line: a supported package and its translated files.
struct PackageRecord {
    std::string name;
    std::string version;
    std::string cache_fingerprint;     // first 12 digits end the PackageCache folder name
    std::string package_json_sha256;
    std::vector<PackageFileRecord> files;
};

using PackageList = std::vector<PackageRecord>;

inline constexpr char package_list_magic[] = "KELVANE-PACKAGES-1";

// Cuts text at every delimiter; the empty piece after a final delimiter is dropped.
std::vector<std::string> split_fields(std::string_view text, char delimiter);

// Whether a file found with this state digest ("-" when absent) may be replaced by the translation.
bool is_accepted_state(const PackageFileRecord& file, const std::string& digest);

// "<package name>/<relative path with slashes>": how a backup manifest names a package file.
std::string package_file_key(const PackageRecord& record, const PackageFileRecord& file);

// The first record named `name` (compared byte for byte), or null.
const PackageRecord* find_package_record(const PackageList& list, const std::string& name);

// Parses a package list and verifies every translated file against its digest; resource_digest
// gives the SHA-256 of the resource of a number (and raises what loading it raises).
PackageList parse_package_list(std::string_view text, const std::function<std::string(std::uint16_t)>& resource_digest);

// The list of the running executable: resource 104 with the resources it names.
PackageList read_package_list();

// The same in steps, for a caller that hashes the translated files alongside work of its own: the
// list parsed without them, each translated file's check, and the failure that read_package_list
// would raise from what the checks gave.
struct UncheckedPackageList {
    PackageList list;                  // the records of the lines read up to a failure of the parse
    std::exception_ptr failure;        // that failure, which comes after the checks of those lines
    // every translated file of `list`, in the order of its lines (and resources)
    std::vector<const PackageFileRecord*> translated_files;
};
UncheckedPackageList read_unchecked_package_list();
// Raises "Повреждён встроенный файл пакета: " + its path when its resource does not have its digest.
void check_translated_file(const PackageFileRecord& file);
// The first failed check, in the order of translated_files; then the parse's own failure.
void raise_package_list_failure(const UncheckedPackageList& read, const std::vector<Outcome<void>>& checks);
// Every check made on the pool, and their failure raised.
void check_package_list(const UncheckedPackageList& read);

}  // namespace kelvane
