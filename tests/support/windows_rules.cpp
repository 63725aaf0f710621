/*
 * Puts four functions into the test's call table, which pass calls on to the table they wrapped
 * unless a rule refuses them. Opening and closing keep a record of handles and their paths; a
 * rename looks there for anything open inside the folder being moved. The table holds plain
 * function pointers, so wrapped calls, counters and record are globals: constructing a
 * WindowsRules starts counters and record afresh, and its end clears them.
 */
#include "support/windows_rules.h"

#include "support/handle_paths.h"

#include <windows.h>
#include <winternl.h>

#include <string>

#include "support/test_context.h"

namespace kelvane::tests {

namespace {

constexpr NTSTATUS access_denied = static_cast<NTSTATUS>(0xC0000022);  // STATUS_ACCESS_DENIED

struct RulesState {
    FileSystemCalls inner = real_file_system_calls();
    WindowsRules::Refusals refusals;
};
RulesState rules;
HandlePaths paths;  // every handle opened through the rules, by its long path

bool is_folder(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    return rules.inner.get_file_information(handle, FileBasicInfo, &basic, sizeof(basic)) &&
           (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_read_only_file(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing file gives INVALID_FILE_ATTRIBUTES, which has all bits set, so it has to be ruled
    // out before the bits are tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool is_long_plain_path(LPCWSTR path)
{
    const std::wstring text = path == nullptr ? std::wstring() : std::wstring(path);
    // MAX_PATH is 260: a path of 259 characters passes, one of 260 is refused. The last error is
    // set here, so the caller just returns 0.
    if (text.size() < MAX_PATH || text.rfind(L"\\\\?\\", 0) == 0) return false;
    ++rules.refusals.long_plain_paths;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return true;
}

NTSTATUS NTAPI create_file(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                           PLARGE_INTEGER size, ULONG attributes, ULONG share, ULONG disposition, ULONG options,
                           PVOID ea, ULONG ea_length)
{
    const std::wstring path =
        paths.of_name(object->RootDirectory, object->ObjectName->Buffer, object->ObjectName->Length, rules.inner);
    const NTSTATUS status =
        rules.inner.create_file(handle, access, object, io, size, attributes, share, disposition, options, ea, ea_length);
    // Failed opens leave no entry; one would block later folder moves with nothing open.
    if (NT_SUCCESS(status)) paths.remember(*handle, path);
    return status;
}

NTSTATUS NTAPI set_information(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                               FILE_INFORMATION_CLASS information_class)
{
    if (information_class != FileRenameInformation)
        return rules.inner.set_information_file(file, io, information, length, information_class);
    const auto* rename = static_cast<const FILE_RENAME_INFORMATION*>(information);
    const std::wstring from = paths.of(file, rules.inner);
    const std::wstring to = paths.of_name(rename->RootDirectory, rename->FileName, rename->FileNameLength, rules.inner);
    // Files skip this check: nothing can be open inside them.
    if (is_folder(file) && paths.any_inside(from)) {
        ++rules.refusals.folder_moves;
        return access_denied;
    }
    if (rename->ReplaceIfExists && is_read_only_file(to)) {
        ++rules.refusals.read_only_replaces;
        return access_denied;
    }
    const NTSTATUS status = rules.inner.set_information_file(file, io, information, length, information_class);
    // The handle stays open under its new name; with the old path kept, later checks would look in
    // the wrong folder.
    if (NT_SUCCESS(status)) paths.remember(file, to);
    return status;
}

BOOL WINAPI close_handle(HANDLE handle)
{
    // Forgotten before closing, because Windows may give the same handle value to another open as
    // soon as it is free.
    paths.forget(handle);
    return rules.inner.close_handle(handle);
}

DWORD WINAPI get_full_path_name(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* file_part)
{
    if (is_long_plain_path(path)) return 0;
    return rules.inner.get_full_path_name(path, size, buffer, file_part);
}

}  // namespace

WindowsRules::WindowsRules()
    : calls_([](FileSystemCalls& calls) {
          // The table is saved before its entries are replaced; the other way round the functions
          // would call themselves without end.
          rules = RulesState{calls, {}};
          paths.clear();
          calls.create_file = &create_file;
          calls.set_information_file = &set_information;
          calls.close_handle = &close_handle;
          calls.get_full_path_name = &get_full_path_name;
      })
{
}

WindowsRules::~WindowsRules()
{
    // the calls wrapped stay: a handle opened through the rules may close after they end
    rules = RulesState{rules.inner, {}};
    paths.clear();
}

const FileSystemCalls& WindowsRules::calls() const { return calls_.calls(); }

WindowsRules::Refusals WindowsRules::refusals() { return rules.refusals; }

}  // namespace kelvane::tests
