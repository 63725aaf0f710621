#include "foundation/digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

Sha256Hasher::Sha256Hasher()
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        throw_operation_error(messages::sha256_unavailable);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        BCryptCloseAlgorithmProvider(algorithm, 0);
        throw_operation_error(messages::sha256_creation_failed);
    }
    algorithm_ = algorithm;
    hash_ = hash;
}

Sha256Hasher::~Sha256Hasher()
{
    BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
    BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
}

void Sha256Hasher::add(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const UCHAR*>(data);
    while (size > 0) {
        const ULONG run = static_cast<ULONG>(std::min<std::size_t>(size, 0x40000000));
        if (!BCRYPT_SUCCESS(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_),
                                           const_cast<PUCHAR>(bytes), run, 0)))
            throw_operation_error(messages::sha256_failed);
        bytes += run;
        size -= run;
    }
}

std::string Sha256Hasher::finish()
{
    UCHAR digest[32];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_), digest, sizeof(digest), 0)))
        throw_operation_error(messages::sha256_failed);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (UCHAR byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::string sha256_hex(const Bytes& content) { return sha256_hex(as_text(content)); }

std::string sha256_hex(std::string_view content)
{
    Sha256Hasher hasher;
    hasher.add(content.data(), content.size());
    return hasher.finish();
}

}  // namespace kelvane
