/*
 * Finds data resources in the running executable and turns its file list into PayloadFile records.
 * A lookup goes from payload_file_at through read_payload_files and parse_payload_files to
 * payload_view, so the list is parsed anew each time. A line's position determines the resource
 * number of its file, which makes the order of lines part of the format. One bad line rejects the
 * whole list with an exception.
 */
#include "foundation/payload.h"

#include <windows.h>

#include "foundation/messages.h"
#include "foundation/text.h"

namespace kelvane {

namespace {

[[noreturn]] void refuse_damaged() { throw_operation_error(messages::payload_damaged); }

// The next field of a line, up to `separator` or the end; the rest of the line after it.
std::string_view next_field(std::string_view& rest, char separator)
{
    // Without a separator the field is all that remains and the rest becomes empty; this is how a
    // last line without a line feed is accepted.
    const std::size_t end = rest.find(separator);
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return field;
}

PayloadBase base_named(std::string_view word)
{
    if (word == "editor") return PayloadBase::editor_folder;
    if (word == "unity") return PayloadBase::unity_folder;
    if (word == "project") return PayloadBase::project_folder;
    refuse_damaged();
}

// A target relative to its base folder that stays inside it: parts joined by backslashes, none
// empty, "." or "..".
std::wstring relative_target_of(std::string_view field)
{
    std::wstring target;
    try {
        target = utf8_to_wide(field);
    } catch (const OperationError&) {
        // Invalid UTF-8 is reported as damaged data, like every other fault in a line.
        refuse_damaged();
    }
    std::wstring_view rest = target;
    for (;;) {
        const std::size_t end = rest.find(L'\\');
        const std::wstring_view part = rest.substr(0, end);
        // Windows also accepts '/' as a separator, so "a/../b" would otherwise pass as one
        // harmless-looking part. A leading, doubled or trailing backslash shows up as an empty
        // part.
        if (part.empty() || part == L"." || part == L".." || part.find(L'/') != std::wstring_view::npos)
            refuse_damaged();
        if (end == std::wstring_view::npos) return target;
        rest.remove_prefix(end + 1);
    }
}

PayloadFile payload_file_of(std::string_view line, std::size_t index)
{
    std::string_view rest = line;
    const std::string_view name = next_field(rest, '\t');
    const std::string_view base = next_field(rest, '\t');
    // A third tab is refused here; a missing target is caught as an empty part by
    // relative_target_of.
    if (name.empty() || rest.find('\t') != std::string_view::npos) refuse_damaged();
    // Index 0 gives resource 200 and the highest index, 799, gives 999, just below the first
    // package file at 1000.
    return PayloadFile{static_cast<std::uint16_t>(first_payload_file_resource + index), base_named(base),
                       relative_target_of(rest)};
}

}  // namespace

std::string_view payload_view(std::uint16_t id)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (resource == nullptr) throw_operation_error(messages::payload_damaged);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    if (data == nullptr || size == 0) throw_operation_error(messages::payload_empty);
    return std::string_view(static_cast<const char*>(data), size);
}

Bytes load_payload(std::uint16_t id)
{
    const std::string_view bytes = payload_view(id);
    return Bytes(bytes.begin(), bytes.end());
}

std::vector<PayloadFile> parse_payload_files(std::string_view text)
{
    std::string_view rest = text;
    std::vector<PayloadFile> files;
    while (!rest.empty()) {
        // Checked before the next line is parsed, so no index passes 799. An empty text gives an
        // empty list, while an empty line within it is refused for its missing name.
        if (files.size() == max_payload_files) refuse_damaged();
        files.push_back(payload_file_of(next_field(rest, '\n'), files.size()));
    }
    return files;
}

std::vector<PayloadFile> read_payload_files() { return parse_payload_files(payload_view(payload_file_list_resource)); }

PayloadFile payload_file_at(PayloadBase base, std::wstring_view relative_target)
{
    // The comparison is exact, letter case included. The list is a temporary of this loop, so the
    // match can be moved out.
    for (PayloadFile& file : read_payload_files())
        if (file.base == base && file.relative_target == relative_target) return std::move(file);
    refuse_damaged();
}

std::string_view catalogue_payload()
{
    return payload_view(payload_file_at(PayloadBase::editor_folder, catalogue_target).resource);
}

}  // namespace kelvane
