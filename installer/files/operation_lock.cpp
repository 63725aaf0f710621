#include "files/operation_lock.h"

#include <windows.h>

#include <algorithm>

#include "files/folders.h"
#include "foundation/digest.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

std::wstring hexadecimal(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

enum class Taking { taken, held_by_other_run, not_available };

// One try to create a named object for this run.
struct Take {
    Taking taking = Taking::not_available;
    KernelObject object;               // set when created (or when it was there already)
    unsigned long error = ERROR_SUCCESS;  // why it is not available
};

Take take(const std::wstring& name)
{
    Take result;
    result.object = KernelObject(CreateMutexW(nullptr, FALSE, name.c_str()));
    const DWORD error = GetLastError();
    if (result.object) {
        result.taking = error == ERROR_ALREADY_EXISTS ? Taking::held_by_other_run : Taking::taken;
        return result;
    }
    result.error = error;
    if (error != ERROR_ACCESS_DENIED) return result;
    // Refused: either the object is there and its owner's security keeps us out, or this run may
    // not create objects in that namespace.
    const KernelObject existing(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    if (existing || GetLastError() == ERROR_ACCESS_DENIED) result.taking = Taking::held_by_other_run;
    return result;
}

}  // namespace

std::wstring operation_lock_name(Folders& folders, const std::wstring& folder)
{
    const OpenFolder opened = open_folder(folders, long_path(folder));
    FILE_ID_INFO information{};
    if (opened && opened->handle.calls().get_file_information(opened->handle.get(), FileIdInfo, &information,
                                                              sizeof(information))) {
        std::uint8_t volume[8];
        for (int i = 0; i < 8; ++i) volume[i] = static_cast<std::uint8_t>(information.VolumeSerialNumber >> (56 - 8 * i));
        return L"Kelvane-" + hexadecimal(volume, 8) + L"-" + hexadecimal(information.FileId.Identifier, 16);
    }
    // A folder that cannot be opened, or one on a file system without file IDs: named by its path,
    // as the file system names the opened folder.
    std::wstring path = display_path(opened ? opened->final_path() : folder);
    if (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return L"Kelvane-" + utf8_to_wide(sha256_hex(wide_to_utf8(lower_case(path))));
}

OperationLock::OperationLock(Folders& folders, const std::vector<std::wstring>& locked_folders)
{
    std::vector<std::wstring> names;
    for (const std::wstring& folder : locked_folders) {
        if (folder.empty()) continue;
        const std::wstring name = operation_lock_name(folders, folder);
        // the project may be the folder of the Unity installation itself (both at a drive's root)
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        bool any_taken = false;
        unsigned long error = ERROR_SUCCESS;
        for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
            Take taken = take(space + name);
            if (taken.object) objects_.push_back(std::move(taken.object));
            if (taken.taking == Taking::held_by_other_run) {
                objects_.clear();
                throw_operation_error(messages::operation_running + folder, ERROR_INSTALL_ALREADY_RUNNING);
            }
            if (taken.taking == Taking::not_available) error = taken.error;
            any_taken = any_taken || taken.taking == Taking::taken;
        }
        if (!any_taken) throw_filesystem_error("lock", folder, error);
    }
}

}  // namespace kelvane
