// Status queries that fail for another reason than absence: the build makes <status-fault>\Editor
// and <status-fault>\Assets symbolic links to themselves, names that no query can resolve.
#pragma once
#include <functional>
#include <string>

namespace kelvane::tests {

std::wstring status_fault_folder();

// The path that the filesystem error of an unresolvable name (error 1921) that `action` raises
// names; a test failure when it raises anything else or nothing.
std::wstring status_failure(const std::function<void()>& action);

}  // namespace kelvane::tests
