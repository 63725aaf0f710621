#include "unity/project.h"

#include <string>
#include <string_view>

#include "files/entries.h"
#include "files/reading.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/payload.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// True when one line of the file, with one trailing "\r" removed, equals `expected` byte for byte.
bool has_line(const Bytes& content, std::string_view expected)
{
    const std::string_view text = as_text(content);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == expected) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

UnityProject validate_project_folder(Folders& folders, const std::wstring& path, const std::wstring& editor_version)
{
    const std::wstring folder = canonical_absolute_path(folders, path);
    // Assets and ProjectSettings are kept as the steps below open them (the place of the editor
    // script, ProjectVersion.txt); Packages is only looked at.
    if (!keep_if_folder(folders, append_path(folder, L"Assets")) ||
        entry_kind(folders, append_path(folder, L"Packages")) != EntryKind::directory ||
        !keep_if_folder(folders, append_path(folder, L"ProjectSettings")))
        throw_operation_error(messages::not_a_project);
    const Bytes content = read_file_bytes(folders, append_path(folder, L"ProjectSettings\\ProjectVersion.txt"));
    const std::wstring project_version = editor_version.substr(0, editor_version.find(L'_'));
    if (!has_line(content, "m_EditorVersion: " + wide_to_utf8(project_version)))
        throw_operation_error(messages::project_version_mismatch + editor_version);
    // the places of the payload files that an installation writes into the project
    for (const PayloadFile& file : read_payload_files())
        if (file.base == PayloadBase::project_folder) require_plain_path(folders, append_path(folder, file.relative_target));
    return UnityProject{folder, project_version};
}

}  // namespace kelvane
