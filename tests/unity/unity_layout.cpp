#include "unity_layout.h"

#include <windows.h>

#include <stdexcept>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "support/test_support.h"

namespace kelvane::tests {

std::wstring lay_out_editor(const std::wstring& root, const std::wstring& variant)
{
    const std::wstring editor = append_path(root, L"Editor");
    make_folder(append_path(editor, L"Data\\Localization"));
    if (!CopyFileW(fake_unity_exe(variant).c_str(), append_path(editor, L"Unity.exe").c_str(), TRUE))
        throw std::runtime_error("cannot copy the fake Unity.exe");
    return editor;
}

void lay_out_project(const std::wstring& root, std::string_view version_file)
{
    make_folder(append_path(root, L"Assets"));
    make_folder(append_path(root, L"Packages"));
    write_file(append_path(root, L"ProjectSettings\\ProjectVersion.txt"), version_file);
}

}  // namespace kelvane::tests
