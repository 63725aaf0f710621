// File contents and resources as bytes.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvane {

using Bytes = std::vector<std::uint8_t>;

// The bytes as 8-bit text, without a copy; valid as long as the bytes are.
inline std::string_view as_text(const Bytes& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace kelvane
