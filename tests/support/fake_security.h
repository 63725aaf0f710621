// What Windows shows of owners and permissions where Wine shows one account only (every file is
// the running user's, and the permissions come from the Unix mode), emulated by a wrapper of the
// file-system call table: files and folders that another account owns or may change, a run that is
// not elevated, and a record of the owners and permissions the program gives to folders.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "files/system_calls.h"
#include "support/test_context.h"

namespace kelvane::tests {

// A user of the machine that is no administrator.
inline constexpr wchar_t other_user_sid[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

class FakeSecurity {
public:
    // Wraps the test's calls (support/test_context.h); for its lifetime its table is the test's calls.
    FakeSecurity();
    ~FakeSecurity();
    FakeSecurity(const FakeSecurity&) = delete;
    FakeSecurity& operator=(const FakeSecurity&) = delete;

    // Every file and folder at or below `path` shows the owner and permissions of `sddl` (as
    // ConvertStringSecurityDescriptorToSecurityDescriptorW reads it).
    void show(const std::wstring& path, const std::wstring& sddl);
    // The token says the run is not elevated.
    void not_elevated();

    // Each folder created through the table: its name and the owner and permissions it was created
    // with, as SDDL (empty when it inherits them).
    static std::vector<std::pair<std::wstring, std::wstring>> created_folders();
    // Each security change: the path of the handle and the owner and permissions given, as SDDL.
    static std::vector<std::pair<std::wstring, std::wstring>> security_changes();
    // The fake's table, for a context of a test's own.
    const FileSystemCalls& calls() const;

private:
    ChangedCalls calls_;
};

}  // namespace kelvane::tests
