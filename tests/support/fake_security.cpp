#include "support/fake_security.h"

#include <windows.h>
#include <sddl.h>

#include "support/test_context.h"

namespace kelvane::tests {

namespace {

struct FakeState {
    FileSystemCalls inner = real_file_system_calls();
    std::vector<std::pair<std::wstring, std::wstring>> shown;  // long path, SDDL
    bool elevated = true;
    std::vector<std::pair<std::wstring, std::wstring>> created;
    std::vector<std::pair<std::wstring, std::wstring>> changes;
};
FakeState state;

std::wstring long_form(std::wstring path)
{
    return path.rfind(L"\\\\?\\", 0) == 0 ? path : L"\\\\?\\" + path;
}

std::wstring path_of(HANDLE handle)
{
    wchar_t buffer[32768];
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

bool at_or_below(const std::wstring& path, const std::wstring& folder)
{
    if (path.size() < folder.size() || _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\';
}

std::wstring sddl_of(PSECURITY_DESCRIPTOR descriptor)
{
    if (descriptor == nullptr) return {};
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return L"?";
    std::wstring result(text);
    LocalFree(text);
    return result;
}

DWORD WINAPI get_security_info(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID* owner,
                               PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor)
{
    const std::wstring path = path_of(handle);
    for (auto shown = state.shown.rbegin(); shown != state.shown.rend(); ++shown) {
        if (!at_or_below(path, shown->first)) continue;
        PSECURITY_DESCRIPTOR made = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(shown->second.c_str(), SDDL_REVISION_1, &made, nullptr))
            return GetLastError();
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        if (owner != nullptr) GetSecurityDescriptorOwner(made, owner, &defaulted);
        if (group != nullptr) *group = nullptr;
        if (dacl != nullptr) {
            *dacl = nullptr;
            GetSecurityDescriptorDacl(made, &present, dacl, &defaulted);
        }
        if (sacl != nullptr) *sacl = nullptr;
        *descriptor = made;
        return ERROR_SUCCESS;
    }
    return state.inner.get_security_info(handle, type, information, owner, group, dacl, sacl, descriptor);
}

BOOL WINAPI set_object_security(HANDLE handle, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor)
{
    state.changes.emplace_back(path_of(handle), sddl_of(descriptor));
    return state.inner.set_object_security(handle, information, descriptor);
}

NTSTATUS NTAPI create_file(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                           PLARGE_INTEGER size, ULONG attributes, ULONG share, ULONG disposition, ULONG options,
                           PVOID ea, ULONG ea_length)
{
    const NTSTATUS status =
        state.inner.create_file(handle, access, object, io, size, attributes, share, disposition, options, ea, ea_length);
    if (NT_SUCCESS(status) && disposition == FILE_CREATE && (options & FILE_DIRECTORY_FILE) != 0)
        state.created.emplace_back(std::wstring(object->ObjectName->Buffer, object->ObjectName->Length / sizeof(wchar_t)),
                                   sddl_of(object->SecurityDescriptor));
    return status;
}

BOOL WINAPI get_token_information(HANDLE token, TOKEN_INFORMATION_CLASS information_class, LPVOID information,
                                  DWORD length, PDWORD returned)
{
    if (information_class == TokenElevation && !state.elevated) {
        if (length < sizeof(TOKEN_ELEVATION)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        static_cast<TOKEN_ELEVATION*>(information)->TokenIsElevated = 0;
        *returned = sizeof(TOKEN_ELEVATION);
        return TRUE;
    }
    return state.inner.get_token_information(token, information_class, information, length, returned);
}

}  // namespace

FakeSecurity::FakeSecurity()
    : calls_([](FileSystemCalls& calls) {
          state = FakeState{};
          state.inner = calls;
          calls.get_security_info = &get_security_info;
          calls.set_object_security = &set_object_security;
          calls.create_file = &create_file;
          calls.get_token_information = &get_token_information;
      })
{
}

FakeSecurity::~FakeSecurity()
{
    // the calls wrapped stay: a handle opened through the fake may close after it ends
    const FileSystemCalls inner = state.inner;
    state = FakeState{};
    state.inner = inner;
}

const FileSystemCalls& FakeSecurity::calls() const { return calls_.calls(); }

void FakeSecurity::show(const std::wstring& path, const std::wstring& sddl)
{
    state.shown.emplace_back(long_form(path), sddl);
}

void FakeSecurity::not_elevated() { state.elevated = false; }

std::vector<std::pair<std::wstring, std::wstring>> FakeSecurity::created_folders() { return state.created; }

std::vector<std::pair<std::wstring, std::wstring>> FakeSecurity::security_changes() { return state.changes; }

}  // namespace kelvane::tests
