// What "--version" says: the program's version, the Unity version it serves and the digest of the
// catalogue it carries.
#pragma once
#include <string>

namespace kelvane {

// "Кельвейн 1.1.0.0\nUnity 6000.4.4f1\nSHA-256 каталога: <64 hex digits>", the digest computed from
// the embedded catalogue (resource 101) of the running executable.
std::wstring version_text();

}  // namespace kelvane
