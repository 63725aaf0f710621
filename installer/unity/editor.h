// A Unity installation: the product version of Unity.exe and the validated Editor folder.
#pragma once
#include <string>

#include "files/folders.h"

namespace kelvane {

// The one editor version the translation is made for, and the prefix of its suffixed builds.
inline constexpr wchar_t supported_editor_version[] = L"6000.4.4f1";
inline constexpr wchar_t supported_editor_version_prefix[] = L"6000.4.4f1_";

// A validated Unity installation.
struct EditorInstall {
    std::wstring editor_folder;   // canonical Editor folder: holds Unity.exe and Data\Localization
    std::wstring editor_version;  // ProductVersion of editor_folder\Unity.exe
};

// ProductVersion from the version resource of the given Unity.exe, opened inside its held folder and
// read in bounded ranges through that handle (unity/version_resource.h); a missing file or one
// without a version resource is "Не найдена версия Unity.exe.", a damaged resource "Ошибка чтения
// версии Unity.exe.".
std::wstring read_editor_version(Folders& folders, const std::wstring& unity_exe_path);
// The same with folders of its own.
std::wstring read_editor_version(const std::wstring& unity_exe_path);

// Accepts a Unity root (holding Editor\Unity.exe) or the Editor folder itself.
EditorInstall validate_editor_folder(Folders& folders, const std::wstring& path, bool allow_other_version);

}  // namespace kelvane
