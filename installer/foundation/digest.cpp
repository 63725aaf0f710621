#include "foundation/digest.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "foundation/text.h"

namespace kelvane {

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
alignas(16) constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::uint32_t initial_state[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

std::uint32_t load_big_endian(const unsigned char* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void compress_portable(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[64];
        for (int t = 0; t < 16; ++t) w[t] = load_big_endian(blocks + 4 * t);
        for (int t = 16; t < 64; ++t) {
            const std::uint32_t sigma0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t sigma1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = sigma1 + w[t - 7] + sigma0 + w[t - 16];
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            const std::uint32_t big_sigma1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            const std::uint32_t choose = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + big_sigma1 + choose + round_constants[t] + w[t];
            const std::uint32_t big_sigma0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + big_sigma0 + majority;
        }
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

// The same compression with the SHA extensions. The round instruction keeps the working
// variables in two registers, lanes 3..0 holding A B E F and C D G H; each takes two rounds, and
// the message instructions make the next four schedule words from the last sixteen.
__attribute__((target("sha,sse4.1,ssse3")))
void compress_with_extensions(std::uint32_t* state, const unsigned char* blocks, std::size_t count)
{
    const __m128i big_endian = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // from A B C D and E F G H (lanes 0..3) to the two registers
    const __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xb1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1b);
    __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xf0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i words[4];
        for (int i = 0; i < 4; ++i)
            words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), big_endian);
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            // words[group % 4] holds the words of group - 4 until it is replaced by this group's
            __m128i& current = words[group & 3];
            if (group >= 4) {
                const __m128i previous = words[(group + 3) & 3];
                const __m128i seven_back = _mm_alignr_epi8(previous, words[(group + 2) & 3], 4);
                current = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(current, words[(group + 1) & 3]), seven_back), previous);
            }
            __m128i input = _mm_add_epi32(
                current, _mm_load_si128(reinterpret_cast<const __m128i*>(round_constants + 4 * group)));
            // two rounds make A B E F the next C D G H: the registers trade roles and back
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
            input = _mm_shuffle_epi32(input, 0x0e);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, input);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    // back to A B C D and E F G H
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

Sha256Hasher::Compression compression_for(Sha256Path path)
{
    static const Sha256Hasher::Compression fastest =
        sha256_extensions_available() ? compress_with_extensions : compress_portable;
    return path == Sha256Path::portable ? compress_portable : fastest;
}

}  // namespace

bool sha256_extensions_available()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return ssse3 && sse41 && (ebx & bit_SHA) != 0;
}

Sha256Hasher::Sha256Hasher(Sha256Path path) : compress_(compression_for(path))
{
    std::copy(std::begin(initial_state), std::end(initial_state), state_);
}

void Sha256Hasher::add(const void* data, std::size_t size)
{
    if (size == 0) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    if (buffered_ > 0) {
        const std::size_t taken = std::min(size, sizeof(block_) - buffered_);
        std::memcpy(block_ + buffered_, bytes, taken);
        buffered_ += taken;
        bytes += taken;
        size -= taken;
        if (buffered_ < sizeof(block_)) return;
        compress_(state_, block_, 1);
        buffered_ = 0;
    }
    const std::size_t whole = size / sizeof(block_);
    if (whole > 0) compress_(state_, bytes, whole);
    buffered_ = size - whole * sizeof(block_);
    std::memcpy(block_, bytes + whole * sizeof(block_), buffered_);
}

std::string Sha256Hasher::finish()
{
    // The message, a 1 bit, 0 bits up to 64 short of a whole block, and the length in bits.
    const std::uint64_t bits = length_ * 8;
    unsigned char padding[64 + 8] = {0x80};
    const std::size_t zeros_end = buffered_ < 56 ? 56 : 120;
    const std::size_t padding_size = zeros_end - buffered_ + 8;
    for (int i = 0; i < 8; ++i) padding[padding_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    add(padding, padding_size);
    Sha256Digest bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(state_[i / 4] >> (24 - 8 * (i % 4)));
    return text_of_digest(bytes);
}

std::string sha256_hex(const Bytes& content) { return sha256_hex(as_text(content)); }

std::string sha256_hex(std::string_view content)
{
    Sha256Hasher hasher;
    hasher.add(content.data(), content.size());
    return hasher.finish();
}

bool digest_of_text(std::string_view digits, Sha256Digest& bytes)
{
    if (digits.size() != 2 * bytes.size()) return false;
    const auto value = [](char digit) {
        return digit >= '0' && digit <= '9' ? digit - '0' : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10 : -1;
    };
    Sha256Digest read{};
    for (std::size_t i = 0; i < read.size(); ++i) {
        const int high = value(digits[2 * i]), low = value(digits[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        read[i] = static_cast<unsigned char>(high * 16 + low);
    }
    bytes = read;
    return true;
}

std::string text_of_digest(const Sha256Digest& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(2 * bytes.size(), '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace kelvane
