// Unity project fixtures built from the demo packages of the repository: the untranslated
// packages of demo/packages/original and the translated files of payload/packages.
#pragma once
#include <functional>
#include <string>

namespace kelvane::tests {

// The repository folder as a Windows path (the test program is given it at build time).
std::wstring source_folder();
std::wstring demo_original_package(const std::wstring& name);     // demo/packages/original/<name>
std::wstring demo_translated_package(const std::wstring& name);   // payload/packages/<name>

// An empty project of the supported editor version: Assets, Packages, ProjectSettings.
void make_project(const std::wstring& folder);

// The untranslated demo package, with the translated files laid over it when `translated`.
void place_demo_package(const std::wstring& name, const std::wstring& folder, bool translated);


}  // namespace kelvane::tests
