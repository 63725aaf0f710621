#include "foundation/reading.h"

#include <windows.h>
#include <algorithm>
#include <bcrypt.h>

#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

Bytes read_file_bytes(const std::wstring& path)
{
    const std::wstring long_form = long_path(path);
    require_plain_path(long_form);
    FileHandle file(CreateFileW(long_form.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw_operation_error(messages::cannot_read + long_form);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) throw_filesystem_error("file_size", long_form, GetLastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > max_read_size)
        throw_operation_error(messages::file_too_large + long_form);
    Bytes content(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < content.size()) {
        DWORD read = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
        if (!ReadFile(file.get(), content.data() + done, wanted, &read, nullptr) || read == 0)
            throw_operation_error(messages::read_error + long_form);
        done += read;
    }
    return content;
}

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

std::string sha256_hex(const Bytes& content)
{
    Sha256Hasher hasher;
    hasher.add(content.data(), content.size());
    return hasher.finish();
}

std::string sha256_hex(std::string_view content)
{
    Sha256Hasher hasher;
    hasher.add(content.data(), content.size());
    return hasher.finish();
}

std::string sha256_file(const std::wstring& path)
{
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw_operation_error(messages::package_file_read_error + path);
    Sha256Hasher hasher;
    std::vector<std::uint8_t> buffer(32768);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            throw_operation_error(messages::package_file_read_error + path);
        if (read == 0) break;
        hasher.add(buffer.data(), read);
    }
    return hasher.finish();
}

}  // namespace kelvane
