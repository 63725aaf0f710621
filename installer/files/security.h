// Who may change a file or folder, read off its opened handle, and the owner and permissions of
// folders that only administrators change. An elevated run trusts what it reads back (a backup
// that it will write into the editor and the project) only when nobody else could have written it.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "files/operation_context.h"
#include "files/system_calls.h"
#include "foundation/handles.h"

namespace kelvane {

// The account this process runs as: "DOMAIN\name (SID)", "name (SID)", or the SID where Windows knows
// no name ("?" when the token does not say). The token is read through the calls of `context`, as
// below.
std::wstring running_account(const OperationContext& context);

// Whether this process runs elevated, as its token says. When the token cannot tell, the answer
// is yes: the stricter rules of an elevated run hold.
bool runs_elevated(const OperationContext& context);

// Why an opened file or folder may hold what another account put there: its owner is another
// account, or other accounts may change it.
struct Distrust {
    enum class Kind { owner, writers };
    Kind kind = Kind::owner;
    // The owner, or the accounts that may change it: each by its name where Windows knows one,
    // followed by its SID in parentheses, else by the SID alone; ", " between them.
    std::wstring accounts;
};
// Nothing when the entry's owner is SYSTEM, Administrators or this process's account, and no
// account but those and TrustedInstaller is allowed to write or append to it, create or delete
// inside it, delete it, change its attributes, its permissions or its owner. Entries that grant
// nothing to the entry itself (inherit-only) and denials are passed over: a denial earlier in the
// list may well stop a right that is allowed later, but a check that counts the right is never
// fooled by the order. `handle` needs READ_CONTROL; filesystem error "security" on a failed query.
std::optional<Distrust> distrust_of(const FileHandle& handle, const std::wstring& path);

// A security descriptor in memory from LocalAlloc.
using SecurityDescriptor = LocalMemory<void>;
// Owner Administrators and a protected list of permissions (no inherited entries): full control for
// SYSTEM and Administrators, read and execute for Users, each inherited by everything created below.
SecurityDescriptor administrators_only_security();
// Gives the opened folder (opened with WRITE_DAC and WRITE_OWNER) that owner and those permissions.
// The change is made on this folder alone: what it holds keeps the permissions it has.
// Filesystem error "secure folder" naming path on failure.
void make_administrators_only(const FileHandle& folder, const std::wstring& path);

}  // namespace kelvane
