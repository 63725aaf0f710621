#include "files/open.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

DWORD error_of(NTSTATUS status) { return RtlNtStatusToDosError(status); }

bool equal_ignoring_case(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The name of a handle on its volume ("\users\root"), links resolved.
std::wstring volume_name_of(const FileHandle& handle, const std::wstring& path)
{
    // one buffer of each thread for every name it asks for
    thread_local std::vector<std::uint8_t> buffer(sizeof(FILE_NAME_INFORMATION) + 65536);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = handle.calls().query_information_file(
        handle.get(), &io, buffer.data(), static_cast<ULONG>(buffer.size()), static_cast<FILE_INFORMATION_CLASS>(9));
    if (!NT_SUCCESS(status)) throw_filesystem_error("name on volume", path, error_of(status));
    const auto* info = reinterpret_cast<const FILE_NAME_INFORMATION*>(buffer.data());
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

[[noreturn]] void refuse_link(const Folder& folder, const std::wstring& name)
{
    throw_operation_error(messages::path_through_link + append_path(folder.display(), name));
}

bool checks_destination(LinkCheck check, const FileFacts& facts)
{
    return check == LinkCheck::destination || (check == LinkCheck::destination_of_folder && facts.is_directory());
}

}  // namespace

OpenPreset with_attributes(OpenPreset preset, DWORD attributes)
{
    preset.attributes = attributes;
    return preset;
}

Tried<FileHandle> try_open_raw(const OperationContext& context, HANDLE root, const std::wstring& name,
                               const OpenPreset& preset)
{
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, preset.security);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = context.calls->create_file(
        &handle, preset.access, &object, &io, nullptr, preset.attributes, preset.share, preset.disposition,
        preset.options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) return Tried<FileHandle>{FileHandle(), error_of(status)};
    return Tried<FileHandle>{FileHandle(handle, context), ERROR_SUCCESS};
}

Tried<Opened> try_open_checked(const Folder& folder, const std::wstring& name, const OpenPreset& preset,
                               HeldFileWait& wait)
{
    Tried<FileHandle> opened;
    retry_while_held(
        wait,
        [&] {
            opened = try_open_raw(folder.handle.context(), folder.handle.get(), name, preset);
            return opened.error;
        },
        [&](unsigned long error) { return denial_is_held(error, folder, name); }, append_path(folder.path, name));
    if (!opened) return Tried<Opened>{Opened{}, opened.error};
    Opened entry{std::move(opened.value), {}, {}};
    if (preset.links == LinkCheck::none) return Tried<Opened>{std::move(entry), ERROR_SUCCESS};
    const std::wstring path = append_path(folder.path, name);
    entry.facts = file_facts(entry.handle, path);
    entry.final_path = require_no_link(entry.handle, folder, name, entry.facts.attributes,
                                       checks_destination(preset.links, entry.facts));
    if (preset.single_link && !entry.facts.is_directory() && entry.facts.links > 1)
        throw_operation_error(messages::hard_linked_file + display_path(path));
    return Tried<Opened>{std::move(entry), ERROR_SUCCESS};
}

Opened open_checked(const Folder& folder, const std::wstring& name, const OpenPreset& preset, HeldFileWait& wait,
                    const wchar_t* failure_message)
{
    Tried<Opened> opened = try_open_checked(folder, name, preset, wait);
    if (!opened)
        throw_operation_error(failure_message + display_path(append_path(folder.path, name)) + held_file_advice(wait, opened.error),
                              opened.error);
    return std::move(opened.value);
}

FileFacts file_facts(const FileHandle& handle, const std::wstring& path)
{
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    const FileSystemCalls& calls = handle.calls();
    if (!calls.get_file_information(handle.get(), FileBasicInfo, &basic, sizeof(basic)) ||
        !calls.get_file_information(handle.get(), FileStandardInfo, &standard, sizeof(standard)))
        throw_filesystem_error("status", path, GetLastError());
    return FileFacts{basic.FileAttributes, static_cast<std::uint64_t>(standard.EndOfFile.QuadPart), standard.NumberOfLinks};
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return volume == other.volume && std::equal(std::begin(file), std::end(file), std::begin(other.file));
}

FileIdentity identity_of(const FileHandle& handle, const std::wstring& path)
{
    FILE_ID_INFO information{};
    if (!handle.calls().get_file_information(handle.get(), FileIdInfo, &information, sizeof(information)))
        throw_filesystem_error("file id", path, GetLastError());
    FileIdentity identity;
    identity.volume = information.VolumeSerialNumber;
    std::copy(std::begin(information.FileId.Identifier), std::end(information.FileId.Identifier), std::begin(identity.file));
    return identity;
}

Folder::Folder(FileHandle handle, std::wstring path, std::wstring display, std::wstring final_path)
    : handle(std::move(handle)), path(std::move(path))
{
    if (display != display_path(this->path)) other_display_ = std::move(display);
    if (final_path != this->path) other_final_ = std::move(final_path);
}

std::wstring Folder::display() const { return other_display_.empty() ? display_path(path) : other_display_; }

std::wstring Folder::final_path() const { return other_final_.empty() ? path : other_final_; }

std::wstring final_path_of(const FileHandle& handle, const std::wstring& path)
{
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const DWORD length = handle.calls().get_final_path(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length > 0 && length < buffer.size()) return std::wstring(buffer.data(), length);
        if (length == 0) {
            if (GetLastError() == ERROR_MORE_DATA) return {};
            throw_filesystem_error("final path", path, GetLastError());
        }
        buffer.resize(length + 1);
    }
}

std::wstring require_no_link(const FileHandle& handle, const Folder& folder, const std::wstring& name, DWORD attributes,
                             bool check_destination)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) refuse_link(folder, name);
    if (!check_destination) return {};
    const std::wstring path = append_path(folder.path, name);
    const std::wstring expected = append_path(folder.final_path(), name);
    // a short (8.3) name leads to the long name of the same entry
    const bool short_name = name.find(L'~') != std::wstring::npos;
    const std::wstring final_path = final_path_of(handle, path);
    if (!final_path.empty()) {
        if (equal_ignoring_case(final_path, expected) ||
            (short_name && equal_ignoring_case(parent_path(final_path), folder.final_path())))
            return final_path;
        refuse_link(folder, name);
    }
    // beyond the reach of the final path: the names on the volume tell the same
    const std::wstring entry_name = volume_name_of(handle, path);
    const std::wstring folder_name = volume_name_of(folder.handle, folder.path);
    if (equal_ignoring_case(entry_name, append_path(folder_name, name)) ||
        (short_name && equal_ignoring_case(parent_path(entry_name), folder_name)))
        return expected;
    refuse_link(folder, name);
}

bool denial_may_be_held(const Folder& folder, const std::wstring& name)
{
    const Tried<FileHandle> entry = try_open_raw(folder.handle.context(), folder.handle.get(), name, open_for::looking);
    if (!entry) return false;
    FILE_BASIC_INFO basic{};
    if (!entry.value.calls().get_file_information(entry.value.get(), FileBasicInfo, &basic, sizeof(basic))) return false;
    return (basic.FileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

bool denial_is_held(unsigned long error, const Folder& folder, const std::wstring& name)
{
    return error == ERROR_ACCESS_DENIED && denial_may_be_held(folder, name);
}

}  // namespace kelvane
