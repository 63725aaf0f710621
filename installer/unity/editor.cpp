#include "unity/editor.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "files/entries.h"
#include "files/system_calls.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// The text at `text` up to its terminating NUL, never read beyond the end of the version block.
std::wstring text_in_block(const wchar_t* text, const std::vector<std::uint8_t>& block)
{
    const auto* end = reinterpret_cast<const wchar_t*>(block.data() + block.size());
    const wchar_t* stop = text;
    while (stop < end && *stop != L'\0') ++stop;
    return std::wstring(text, stop);
}

bool is_supported_version(const std::wstring& version)
{
    const std::wstring prefix = supported_editor_version_prefix;
    return version == supported_editor_version ||
           (version.size() >= prefix.size() && version.compare(0, prefix.size(), prefix) == 0);
}

}  // namespace

std::wstring read_editor_version(const std::wstring& unity_exe_path)
{
    const FileSystemCalls& calls = file_system_calls();
    const std::wstring path = long_path(unity_exe_path);
    DWORD ignored = 0;
    const DWORD size = calls.get_file_version_info_size(path.c_str(), &ignored);
    if (size == 0) throw_operation_error(messages::unity_exe_version_missing);
    std::vector<std::uint8_t> block(size, 0);
    if (!calls.get_file_version_info(path.c_str(), 0, size, block.data()))
        throw_operation_error(messages::unity_exe_version_unreadable);

    void* translations = nullptr;
    UINT translations_length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &translations_length))
        throw_operation_error(messages::product_version_missing);
    const auto* entries = static_cast<const std::uint8_t*>(translations);
    for (UINT index = 0; entries != nullptr && index < translations_length / 4; ++index) {
        WORD language = 0;
        WORD code_page = 0;
        std::memcpy(&language, entries + index * 4, sizeof(language));
        std::memcpy(&code_page, entries + index * 4 + 2, sizeof(code_page));
        wchar_t key[64];
        std::swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", language, code_page);
        void* value = nullptr;
        UINT value_length = 0;
        if (VerQueryValueW(block.data(), key, &value, &value_length) && value != nullptr)
            return text_in_block(static_cast<const wchar_t*>(value), block);
    }
    throw_operation_error(messages::product_version_value_missing);
}

EditorInstall validate_editor_folder(Folders& folders, const std::wstring& path, bool allow_other_version)
{
    std::wstring folder = canonical_absolute_path(path);
    const std::wstring nested_editor = append_path(folder, L"Editor");
    if (entry_kind(folders, append_path(nested_editor, L"Unity.exe")) == EntryKind::regular_file) {
        // The path named the installation root; its Editor folder must not be a link either.
        require_plain_path(folders, nested_editor);
        folder = nested_editor;
    }
    if (entry_kind(folders, append_path(folder, L"Unity.exe")) != EntryKind::regular_file ||
        entry_kind(folders, append_path(folder, L"Data\\Localization")) != EntryKind::directory)
        throw_operation_error(messages::not_a_unity_folder);
    std::wstring version = read_editor_version(append_path(folder, L"Unity.exe"));
    if (!allow_other_version && !is_supported_version(version))
        throw_operation_error(messages::unsupported_editor_version + version);
    return EditorInstall{folder, version};
}

}  // namespace kelvane
