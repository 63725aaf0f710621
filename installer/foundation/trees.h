// Package folders as whole trees: the tree digest, verified tree copies and whole-folder moves.
#pragma once
#include <string>

namespace kelvane {

// The tree digest of a folder: the SHA-256 over the sorted lines "D <relative path>" of its folders
// and "F <digest> <relative path>" of its files. Copies nothing.
std::string tree_digest(const std::wstring& folder);

// Copies source into the fresh folder destination, each file verified against the digest of its
// source, and returns the tree digest of the source.
std::string copy_tree_verified(const std::wstring& source, const std::wstring& destination);

// Moves a whole folder in one rename (no replace).
void move_package_folder(const std::wstring& from, const std::wstring& to);

}  // namespace kelvane
