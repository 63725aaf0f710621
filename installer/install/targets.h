// Where the payload files of an installation go.
#pragma once
#include <cstddef>
#include <string>

#include "backup/manifest.h"

namespace kelvane {

inline constexpr wchar_t instructions_file_name[] = L"Инструкция-Кельвейн.txt";

// 0: Editor\Data\Localization\ru.po; 1: the instruction file beside Editor;
// 2: <project>\Assets\Editor\KelvaneMenuFix.cs. Anything else: "Недопустимая запись резервной копии."
std::wstring payload_target_path(const BackupManifest& manifest, std::size_t index);

}  // namespace kelvane
