#include "foundation/text.h"

#include "foundation/messages.h"
#include <windows.h>

#include <filesystem>
#include <vector>

namespace kelvane {

std::wstring utf8_to_wide(std::string_view text)
{
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length == 0) throw OperationError("Invalid UTF-8");
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        result.data(), length);
    return result;
}

std::string wide_to_utf8(std::wstring_view text)
{
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                        nullptr, nullptr);
    return result;
}

void throw_operation_error(const std::wstring& message)
{
    throw OperationError(wide_to_utf8(message));
}

namespace {

std::wstring ansi_to_wide(const char* text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, result.data(), length);
    result.resize(static_cast<size_t>(length) - 1);
    return result;
}

}  // namespace

std::wstring error_text(const std::exception& failure)
{
    if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        return messages::windows_file_system_error + std::to_wstring(fs_error->code().value()) + L") " +
               fs_error->path1().wstring() + L" " + fs_error->path2().wstring();
    }
    const char* message = failure.what();
    try {
        return utf8_to_wide(message);
    } catch (const OperationError&) {
        std::wstring decoded = ansi_to_wide(message);
        if (decoded.empty()) return messages::windows_error;
        return decoded;
    }
}

}  // namespace kelvane
