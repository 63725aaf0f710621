// Access to the data resources (RT_RCDATA) that the executable carries, and the payload's file list:
// the files an installation writes and where each goes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytes.h"

namespace kelvane {

// Resource identifiers of the package list, the file list and the licence. The files of the file
// list follow from first_payload_file_resource in its order, the package files from
// first_package_file_resource as the package list numbers them.
inline constexpr std::uint16_t package_list_resource = 104;
inline constexpr std::uint16_t payload_file_list_resource = 105;
inline constexpr std::uint16_t json_licence_resource = 106;
inline constexpr std::uint16_t first_payload_file_resource = 200;
inline constexpr std::size_t max_payload_files = 800;
inline constexpr std::uint16_t first_package_file_resource = 1000;

// The bytes of resource `id` where they lie in the running executable's image (they stay there
// while the program runs). "Встроенные данные повреждены." when missing, "Встроенные данные пусты."
// when empty.
std::string_view payload_view(std::uint16_t id);
// A fresh copy of resource `id`, for content that is kept or changed; failures as payload_view.
Bytes load_payload(std::uint16_t id);

// The folder a payload file's target is relative to.
enum class PayloadBase {
    editor_folder,  // the Editor folder ("editor" in the list)
    unity_folder,   // the Unity installation's root, beside Editor ("unity")
    project_folder, // the project root ("project"); the file is written only when there is a project
};

// One line of the file list: <file name in the payload folder> TAB editor|unity|project TAB <target
// relative to that folder, with backslashes>.
struct PayloadFile {
    std::uint16_t resource;        // first_payload_file_resource + the line's index
    PayloadBase base;
    std::wstring relative_target;
};

// The places by which other parts of the program know two of the payload's files: Unity reads the
// Russian catalogue from Data\Localization\ru.po in the Editor folder (--version, --status and the
// dialogue's summary speak of it), and the instruction text lies beside Editor (the dialogue
// shows it).
inline constexpr wchar_t catalogue_target[] = L"Data\\Localization\\ru.po";
inline constexpr wchar_t instructions_target[] = L"Инструкция-Кельвейн.txt";

// The file list in `text`, in its order: every line (the last one may lack its line feed) of three
// fields, a known folder word and a target whose parts are neither empty, "." nor "..", at most
// max_payload_files lines. "Встроенные данные повреждены." otherwise (the build checks every line
// more strictly, so only a damaged executable carries such a list).
std::vector<PayloadFile> parse_payload_files(std::string_view text);
// The running build's file list (parse_payload_files of its resource).
std::vector<PayloadFile> read_payload_files();
// The listed file whose target is `relative_target` in `base`; "Встроенные данные повреждены."
// when the list has none.
PayloadFile payload_file_at(PayloadBase base, std::wstring_view relative_target);
// The bytes of the catalogue that this build installs (payload_file_at(editor, catalogue_target)).
std::string_view catalogue_payload();

}  // namespace kelvane
