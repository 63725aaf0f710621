// Real Unity installations and projects for the tests: editors built from the fake Unity.exe
// programs of the fixtures folder, project trees written file by file.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace kelvane::tests {

// <build>/fixtures/fake_unity_<variant>.exe: a Windows program whose version resource carries
// the product version the variant is named after.
std::wstring fake_unity_exe(const std::wstring& variant);

// Lays out root\Editor\Unity.exe (a copy of the variant) and root\Editor\Data\Localization;
// returns root\Editor.
std::wstring lay_out_editor(const std::wstring& root, const std::wstring& variant);

// Lays out a project: Assets, Packages and ProjectSettings\ProjectVersion.txt with `version_file`.
void lay_out_project(const std::wstring& root, std::string_view version_file);

// The display text of what `action` raises; empty when it raises nothing.
std::wstring failure_text(const std::function<void()>& action);

}  // namespace kelvane::tests
