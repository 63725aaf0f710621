// Project-local package copies: verified tree copies, tree digests and whole-folder moves.
#pragma once
#include <string>

namespace kelvane {

// Copies source to destination (fresh folder) and returns the tree digest of the source;
// with an empty destination it only computes the digest.
std::string make_embedded_copy(const std::wstring& source, const std::wstring& destination);

// Moves a whole folder in one rename (no replace).
void move_package_folder(const std::wstring& from, const std::wstring& to);

}  // namespace kelvane
