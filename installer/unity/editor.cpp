#include "unity/editor.h"

#include <windows.h>

#include "files/entries.h"
#include "files/reading.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "unity/version_resource.h"

namespace kelvane {

namespace {

bool is_supported_version(const std::wstring& version)
{
    const std::wstring prefix = supported_editor_version_prefix;
    return version == supported_editor_version ||
           (version.size() >= prefix.size() && version.compare(0, prefix.size(), prefix) == 0);
}

}  // namespace

std::wstring read_editor_version(Folders& folders, const std::wstring& unity_exe_path)
{
    const std::wstring path = long_path(unity_exe_path);
    const Place place = place_of(folders, path);
    if (!place.folder) throw_operation_error(messages::unity_exe_version_missing);
    HeldFileWait wait(folders.context());
    Tried<Opened> file = try_open_checked(*place.folder, place.name, open_for::reading, wait);
    if (file.error == ERROR_FILE_NOT_FOUND || file.error == ERROR_PATH_NOT_FOUND ||
        (file && (file.value.facts.is_directory() || file.value.facts.is_device())))
        throw_operation_error(messages::unity_exe_version_missing);
    if (!file) throw_operation_error(messages::cannot_read + path + held_file_advice(wait, file.error), file.error);
    const FileHandle& handle = file.value.handle;
    const ReadRange read = [&](std::uint64_t offset, std::size_t size) {
        Bytes bytes(size);
        std::size_t done = 0;
        while (done < size) {
            const std::size_t got = read_at(handle, offset + done, bytes.data() + done, size - done, path, wait,
                                            messages::read_error);
            if (got == 0) break;
            done += got;
        }
        bytes.resize(done);
        return bytes;
    };
    return read_product_version(read, file.value.facts.size, neutral_lookup_languages());
}

std::wstring read_editor_version(const std::wstring& unity_exe_path)
{
    Folders folders;
    return read_editor_version(folders, unity_exe_path);
}

EditorInstall validate_editor_folder(Folders& folders, const std::wstring& path, bool allow_other_version)
{
    std::wstring folder = canonical_absolute_path(path, folders.context());
    const std::wstring nested_editor = append_path(folder, L"Editor");
    if (entry_kind(folders, append_path(nested_editor, L"Unity.exe")) == EntryKind::regular_file) {
        // The path named the installation root; its Editor folder must not be a link either.
        require_plain_path(folders, nested_editor);
        folder = nested_editor;
    }
    if (entry_kind(folders, append_path(folder, L"Unity.exe")) != EntryKind::regular_file ||
        entry_kind(folders, append_path(folder, L"Data\\Localization")) != EntryKind::directory)
        throw_operation_error(messages::not_a_unity_folder);
    std::wstring version = read_editor_version(folders, append_path(folder, L"Unity.exe"));
    if (!allow_other_version && !is_supported_version(version))
        throw_operation_error(messages::unsupported_editor_version + version);
    return EditorInstall{folder, version};
}

}  // namespace kelvane
