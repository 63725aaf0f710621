// Real Unity installations and projects for the tests: editors built from the fake Unity.exe
// programs of the fixtures folder, project trees written file by file.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace kelvane::tests {


// Lays out root\Editor\Unity.exe (a copy of the variant) and root\Editor\Data\Localization;
// returns root\Editor.
std::wstring lay_out_editor(const std::wstring& root, const std::wstring& variant);

// Lays out a project: Assets, Packages and ProjectSettings\ProjectVersion.txt with `version_file`.
void lay_out_project(const std::wstring& root, std::string_view version_file);


}  // namespace kelvane::tests
