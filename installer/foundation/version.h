// The program's version, set once as the project version in CMakeLists.txt.
#pragma once

#include "kelvane_version.h"  // generated into the build folder

namespace kelvane {

// "1.1.0.0": the version of the version resource, as text.
inline constexpr wchar_t program_version[] = L"" KELVANE_VERSION_TEXT;

}  // namespace kelvane
