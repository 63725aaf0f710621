#include "foundation/operation_lock.h"

#include <algorithm>
#include <optional>

#include "foundation/folders.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/reading.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

// The canonical path of a folder, as the file system names the opened folder.
std::wstring canonical_folder(const std::wstring& folder)
{
    const std::optional<OpenFolder> opened = open_folder(folder);
    std::wstring path = opened ? opened->final_path : folder;
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    if (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring lower_case(const std::wstring& text)
{
    if (text.empty()) return text;
    std::wstring lower(text.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(),
                                     static_cast<int>(text.size()), lower.data(), static_cast<int>(lower.size()),
                                     nullptr, nullptr, 0);
    if (length <= 0) throw_operation_error(messages::windows_error);
    lower.resize(static_cast<std::size_t>(length));
    return lower;
}

enum class Taking { taken, held_by_other_run, not_available };

// Creates the object `name` for this run; `error` tells why it is not available.
Taking take(const std::wstring& name, HANDLE& object, DWORD& error)
{
    object = CreateMutexW(nullptr, FALSE, name.c_str());
    error = GetLastError();
    if (object != nullptr) return error == ERROR_ALREADY_EXISTS ? Taking::held_by_other_run : Taking::taken;
    if (error != ERROR_ACCESS_DENIED) return Taking::not_available;
    // Refused: either the object is there and its owner's security keeps us out, or this run may
    // not create objects in that namespace.
    const HANDLE existing = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    const DWORD open_error = GetLastError();
    if (existing != nullptr) CloseHandle(existing);
    return existing != nullptr || open_error == ERROR_ACCESS_DENIED ? Taking::held_by_other_run
                                                                      : Taking::not_available;
}

}  // namespace

std::wstring operation_lock_name(const std::wstring& folder)
{
    return L"Kelvane-" + utf8_to_wide(sha256_hex(wide_to_utf8(lower_case(canonical_folder(folder)))));
}

OperationLock::OperationLock(const std::vector<std::wstring>& folders)
{
    std::vector<std::wstring> names;
    for (const std::wstring& folder : folders) {
        if (folder.empty()) continue;
        const std::wstring name = operation_lock_name(folder);
        // the project may be the folder of the Unity installation itself (both at a drive's root)
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        bool any_taken = false;
        DWORD error = ERROR_SUCCESS;
        for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
            HANDLE object = nullptr;
            DWORD refusal = ERROR_SUCCESS;
            const Taking taking = take(space + name, object, refusal);
            if (object != nullptr) objects_.emplace_back(object);
            if (taking == Taking::held_by_other_run) {
                objects_.clear();
                throw_operation_error(messages::operation_running + folder);
            }
            if (taking == Taking::not_available) error = refusal;
            any_taken = any_taken || taking == Taking::taken;
        }
        if (!any_taken) throw_filesystem_error("lock", folder, error);
    }
}

}  // namespace kelvane
