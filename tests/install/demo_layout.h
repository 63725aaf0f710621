// The demo Unity installation and project, copied from the template that the build lays out with
// the demo's own scripts, and the view of them a user has: every file and its bytes.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "install/install.h"

namespace kelvane::tests {

struct DemoLayout {
    std::wstring root;            // holds Unity and Project
    std::wstring unity_root;      // root\Unity
    std::wstring editor_folder;   // root\Unity\Editor
    std::wstring project_folder;  // root\Project
};

// The package plan's lines for an installation of the demo with its project and packages.
inline const std::wstring demo_notes = L"\ncom.unity.burst 1.8.29 — перевод в копии пакета проекта"
                                       L"\ncom.unity.settings-manager 2.1.1 — в packages-lock.json: 2.1.0 из реестра пакетов; версия перевода: 2.1.1"
                                       L"\ncom.unity.timeline 1.8.12 — обновлено файлов: 3";

// Copies the demo template into the empty folder `root`.
DemoLayout lay_out_demo(const std::wstring& root);

// The installation of the demo as a deployment asks for it: into its Unity installation, with its
// project (unless `with_project` is false) and the project's packages (unless `packages` is false).
InstallRequest demo_install(const DemoLayout& demo, bool with_project = true, bool packages = true);
// That installation made; its backup folder.
std::wstring install_demo(const DemoLayout& demo, bool with_project = true, bool packages = true);
// The failure text of that installation; empty when it succeeds.
std::wstring install_failure(const DemoLayout& demo);

// Every file below root (relative path, '/' separators) with its content, and every folder
// (path ending in '/'), leaving out both KelvaneBackups folders.
using TreeState = std::vector<std::pair<std::string, std::string>>;
TreeState user_state(const DemoLayout& demo);

// The entries of `after` that differ from `before`, ignoring folders that only `after` has (the
// folders made for added files stay by design). Empty when the user finds everything as before.
std::vector<std::string> state_differences(const TreeState& before, const TreeState& after);

// The folders in Unity\KelvaneBackups (full paths, sorted).
std::vector<std::wstring> backup_folders(const DemoLayout& demo);
// The one backup folder of the demo, or empty when there is none or more than one.
std::wstring only_backup(const DemoLayout& demo);
// The content of a backup folder's status file, empty when it has none.
std::string status_of(const std::wstring& backup);

// The bytes of a source file.
std::string source_file(const std::wstring& relative);

// What package `name` looks like translated: the demo original with the translated files put in.
TreeState translated_package(const std::string& name);
TreeState original_package(const std::string& name);

}  // namespace kelvane::tests
