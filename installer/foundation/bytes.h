// File contents and resources as bytes.
#pragma once
#include <cstddef>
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

// The size of a run of a file's content that is read, hashed or written at once.
inline constexpr std::size_t content_run_size = 64 * 1024;

// This thread's buffer for runs of a file's content (content_run_size bytes), made once: every
// copy, digest and read-back streams through it, so that a thread holds one such buffer however
// many files it reads. Whoever fills it is done with it before calling anything that uses it.
inline Bytes& thread_run_buffer()
{
    thread_local Bytes buffer(content_run_size);
    return buffer;
}

}  // namespace kelvane
