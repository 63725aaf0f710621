#include "packages/project_fixtures.h"

#include "foundation/paths.h"
#include "foundation/text.h"
#include "support/test_support.h"

#ifndef KELVANE_SOURCE_DIR
#error "a program using the project fixtures needs KELVANE_SOURCE_DIR"
#endif

namespace kelvane::tests {

std::wstring source_folder() { return canonical_absolute_path(utf8_to_wide(KELVANE_SOURCE_DIR), tests::test_context()); }

std::wstring demo_original_package(const std::wstring& name)
{
    return append_path(source_folder(), L"demo\\packages\\original\\" + name);
}

std::wstring demo_translated_package(const std::wstring& name)
{
    return append_path(source_folder(), L"payload\\packages\\" + name);
}

void make_project(const std::wstring& folder)
{
    make_folder(append_path(folder, L"Assets"));
    make_folder(append_path(folder, L"Packages"));
    write_file(append_path(folder, L"ProjectSettings\\ProjectVersion.txt"),
               "m_EditorVersion: 6000.4.4f1\nm_EditorVersionWithRevision: 6000.4.4f1 (0)\n");
}

void place_demo_package(const std::wstring& name, const std::wstring& folder, bool translated)
{
    copy_tree(demo_original_package(name), folder);
    if (translated) copy_tree(demo_translated_package(name), folder);
}

}  // namespace kelvane::tests
