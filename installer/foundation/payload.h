// Access to the data resources (RT_RCDATA) that the executable carries.
#pragma once
#include <cstdint>
#include <string_view>

#include "foundation/bytes.h"

namespace kelvane {

// Resource identifiers of the install payload and the package list.
inline constexpr std::uint16_t catalogue_resource = 101;
inline constexpr std::uint16_t instructions_resource = 102;
inline constexpr std::uint16_t editor_script_resource = 103;
inline constexpr std::uint16_t package_list_resource = 104;
inline constexpr std::uint16_t json_licence_resource = 106;
inline constexpr std::uint16_t first_package_file_resource = 1000;

// The bytes of resource `id` where they lie in the running executable's image (they stay there
// while the program runs). "Встроенные данные повреждены." when missing, "Встроенные данные пусты."
// when empty.
std::string_view payload_view(std::uint16_t id);
// A fresh copy of resource `id`, for content that is kept or changed; failures as payload_view.
Bytes load_payload(std::uint16_t id);

}  // namespace kelvane
