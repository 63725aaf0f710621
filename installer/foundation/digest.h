// SHA-256 digests (CNG, bcrypt.dll) as 64 lower-case hexadecimal digits.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/bytes.h"

namespace kelvane {

// One SHA-256 computation; the provider and hash handles are released on every path.
class Sha256Hasher {
public:
    Sha256Hasher();  // "SHA-256 недоступен." / "Ошибка создания SHA-256."
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void add(const void* data, std::size_t size);  // "Ошибка SHA-256."
    std::string finish();                          // 64 lower-case hexadecimal digits

private:
    void* algorithm_ = nullptr;
    void* hash_ = nullptr;
};

std::string sha256_hex(const Bytes& content);
std::string sha256_hex(std::string_view content);

}  // namespace kelvane
