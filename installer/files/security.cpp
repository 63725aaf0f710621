#include "files/security.h"

#include <sddl.h>

#include <algorithm>
#include <vector>

#include "files/system_calls.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

constexpr wchar_t administrators_only_sddl[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

constexpr wchar_t system_sid[] = L"S-1-5-18";
constexpr wchar_t administrators_sid[] = L"S-1-5-32-544";
constexpr wchar_t trusted_installer_sid[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// Stands for the owner of the entry, whom the check has accepted before it looks at the writers.
constexpr wchar_t owner_rights_sid[] = L"S-1-3-4";
// Stands for whoever creates an entry below; on the entry itself it grants nobody anything.
constexpr wchar_t creator_owner_sid[] = L"S-1-3-0";
constexpr wchar_t everyone_sid[] = L"S-1-1-0";

// Every right that changes an entry or what it holds, or who may do so.
constexpr ACCESS_MASK changing_rights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                        FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                        GENERIC_ALL | MAXIMUM_ALLOWED;

std::wstring sid_text(PSID sid)
{
    LocalMemory<wchar_t> text;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, text.put())) return L"?";
    return text.get();
}

// "DOMAIN\name (SID)", "name (SID)", or the SID where Windows knows no name.
std::wstring account_text(PSID sid)
{
    const std::wstring text = sid_text(sid);
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD name_length = 256;
    DWORD domain_length = 256;
    SID_NAME_USE use{};
    if (sid == nullptr || !LookupAccountSidW(nullptr, sid, name, &name_length, domain, &domain_length, &use))
        return text;
    const std::wstring account = domain[0] != L'\0' ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    return account + L" (" + text + L")";
}

// The token's user of this process (its SID at TOKEN_USER's place); empty when the token does not say.
std::vector<std::uint64_t> token_user(const FileSystemCalls& calls)
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    const KernelObject token(raw);
    std::vector<std::uint64_t> buffer(128);
    DWORD length = 0;
    if (!calls.get_token_information(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(buffer[0])),
                                     &length))
        return {};
    return buffer;
}

PSID user_sid(const std::vector<std::uint64_t>& user)
{
    return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// The SID of this process's account, as text; empty when the token does not say.
std::wstring own_account(const FileSystemCalls& calls)
{
    const std::vector<std::uint64_t> user = token_user(calls);
    return user.empty() ? std::wstring() : sid_text(user_sid(user));
}

bool is_trusted_owner(const std::wstring& sid, const std::wstring& own)
{
    return sid == system_sid || sid == administrators_sid || (!own.empty() && sid == own);
}

bool is_trusted_writer(const std::wstring& sid, const std::wstring& own)
{
    return is_trusted_owner(sid, own) || sid == trusted_installer_sid || sid == owner_rights_sid ||
           sid == creator_owner_sid;
}

// The account an entry of the list allows something, and what; nothing for an entry that allows nothing.
struct Allowed {
    PSID sid = nullptr;
    ACCESS_MASK mask = 0;
};
std::optional<Allowed> allowed_by(const void* ace)
{
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) return std::nullopt;
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        return Allowed{const_cast<DWORD*>(&allowed->SidStart), allowed->Mask};
    }
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
        const auto* allowed = static_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(ace);
        const auto* sid = reinterpret_cast<const std::uint8_t*>(&allowed->ObjectType);
        if ((allowed->Flags & ACE_OBJECT_TYPE_PRESENT) != 0) sid += sizeof(GUID);
        if ((allowed->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) != 0) sid += sizeof(GUID);
        return Allowed{const_cast<std::uint8_t*>(sid), allowed->Mask};
    }
    default: return std::nullopt;  // denials, audits and labels allow nothing
    }
}

}  // namespace

std::wstring running_account(const OperationContext& context)
{
    const std::vector<std::uint64_t> user = token_user(*context.calls);
    return account_text(user_sid(user));
}

bool runs_elevated(const OperationContext& context)
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return true;
    const KernelObject token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD length = 0;
    if (!context.calls->get_token_information(token.get(), TokenElevation, &elevation, sizeof(elevation), &length))
        return true;
    return elevation.TokenIsElevated != 0;
}

std::optional<Distrust> distrust_of(const FileHandle& handle, const std::wstring& path)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = handle.calls().get_security_info(handle.get(), SE_FILE_OBJECT,
                                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                                         nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) throw_filesystem_error("security", path, error);
    const SecurityDescriptor held(descriptor);
    const std::wstring own = own_account(handle.calls());
    if (owner == nullptr || !is_trusted_owner(sid_text(owner), own))
        return Distrust{Distrust::Kind::owner, account_text(owner)};
    if (dacl == nullptr) {
        // no list at all: everyone may do everything
        LocalMemory<void> everyone;
        ConvertStringSidToSidW(everyone_sid, everyone.put());
        return Distrust{Distrust::Kind::writers, account_text(everyone.get())};
    }
    std::wstring writers;
    std::vector<std::wstring> seen;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) throw_filesystem_error("security", path, GetLastError());
        const std::optional<Allowed> allowed = allowed_by(ace);
        if (!allowed || (allowed->mask & changing_rights) == 0) continue;
        const std::wstring sid = sid_text(allowed->sid);
        if (is_trusted_writer(sid, own) || std::find(seen.begin(), seen.end(), sid) != seen.end()) continue;
        seen.push_back(sid);
        writers += (writers.empty() ? L"" : L", ") + account_text(allowed->sid);
    }
    if (writers.empty()) return std::nullopt;
    return Distrust{Distrust::Kind::writers, writers};
}

SecurityDescriptor administrators_only_security()
{
    SecurityDescriptor descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(administrators_only_sddl, SDDL_REVISION_1,
                                                              descriptor.put(), nullptr))
        throw_operation_error(messages::windows_error, GetLastError());
    return descriptor;
}

void make_administrators_only(const FileHandle& folder, const std::wstring& path)
{
    const SecurityDescriptor descriptor = administrators_only_security();
    // A change through the handle alone (not SetSecurityInfo, which would carry the new entries
    // down into everything below): the folders inside keep what they have.
    if (!folder.calls().set_object_security(folder.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                            descriptor.get()))
        throw_filesystem_error("secure folder", path, GetLastError());
}

}  // namespace kelvane
