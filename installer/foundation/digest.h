// SHA-256 digests (FIPS 180-4, computed here) as 64 lower-case hexadecimal digits.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/bytes.h"

namespace kelvane {

// Which compression the hasher runs: the fastest this processor offers (its SHA extensions when
// CPUID reports them, chosen once), or the portable one, which tests compare with it.
enum class Sha256Path { fastest, portable };

// One SHA-256 computation: fed with any number of byte runs, finished once.
class Sha256Hasher {
public:
    explicit Sha256Hasher(Sha256Path path = Sha256Path::fastest);

    void add(const void* data, std::size_t size);
    std::string finish();  // 64 lower-case hexadecimal digits

    using Compression = void (*)(std::uint32_t* state, const unsigned char* blocks, std::size_t count);

private:
    Compression compress_;
    std::uint32_t state_[8];
    unsigned char block_[64];  // the start of a block that is not complete yet
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes added
};

// Whether this processor has the SHA extensions that Sha256Path::fastest uses.
bool sha256_extensions_available();

std::string sha256_hex(const Bytes& content);
std::string sha256_hex(std::string_view content);

// A digest as its 32 bytes, the form in which a walk or a copy keeps one for each of its thousands
// of files; its text (64 lower-case digits) is made where a text is needed. In the order of the
// bytes, digests sort as their texts do.
using Sha256Digest = std::array<unsigned char, 32>;
// The bytes of the digest whose text is `digits`; false (and `bytes` unchanged) when `digits` are
// not 64 lower-case hexadecimal digits.
bool digest_of_text(std::string_view digits, Sha256Digest& bytes);
std::string text_of_digest(const Sha256Digest& bytes);

}  // namespace kelvane
