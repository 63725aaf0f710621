#include "foundation/replace.h"

#include <windows.h>
#include <objbase.h>

#include "foundation/handles.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/system_calls.h"
#include "foundation/text.h"

namespace kelvane {

std::wstring new_guid_text(const std::wstring& failure_message)
{
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) throw_operation_error(failure_message);
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, 40) == 0) throw_operation_error(failure_message);
    return text;
}

bool is_guid_text(const std::wstring& text)
{
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const wchar_t c = text[i];
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
    }
    return true;
}

namespace {

constexpr wchar_t temporary_infix[] = L".new-";

void replace_file_verified(const std::wstring& target, const std::uint8_t* data, size_t size)
{
    const std::wstring long_form = long_path(target);
    require_plain_path(long_form);
    create_directories(parent_path(long_form));
    require_plain_path(long_form);
    const std::wstring temporary = long_form + temporary_infix + new_guid_text(messages::temporary_file_failed);

    const FileSystemCalls& calls = file_system_calls();
    FileHandle file(calls.create_file(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw_operation_error(messages::no_write_access + long_form);
    DWORD written = 0;
    if (!calls.write_file(file.get(), data, static_cast<DWORD>(size), &written, nullptr) || written != size) {
        file.reset();
        calls.delete_file(temporary.c_str());
        throw_operation_error(messages::write_error + long_form);
    }
    const bool flushed = calls.flush_file_buffers(file.get()) != FALSE;
    file.reset();
    if (!flushed) {
        calls.delete_file(temporary.c_str());
        throw_operation_error(messages::write_error + long_form);
    }
    if (!calls.move_file(temporary.c_str(), long_form.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        calls.delete_file(temporary.c_str());
        throw_operation_error(messages::replace_failed + long_form);
    }
    Sha256Hasher expected;
    expected.add(data, size);
    if (expected.finish() != sha256_hex(read_file_bytes(long_form)))
        throw_operation_error(messages::digest_mismatch + long_form);
}

}  // namespace

void remove_interrupted_writes(const std::wstring& target)
{
    const std::wstring long_form = long_path(target);
    require_plain_path(long_form);
    const std::wstring prefix = last_component(long_form) + temporary_infix;
    const std::wstring folder = parent_path(long_form);
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((long_form + temporary_infix + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        if (name.size() != prefix.size() + 38 || name.compare(0, prefix.size(), prefix) != 0 ||
            !is_guid_text(name.substr(prefix.size())))
            continue;
        file_system_calls().delete_file(append_path(folder, name).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

void replace_file_verified(const std::wstring& target, const Bytes& content)
{
    replace_file_verified(target, content.data(), content.size());
}

void replace_file_verified(const std::wstring& target, std::string_view content)
{
    replace_file_verified(target, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
}

}  // namespace kelvane
