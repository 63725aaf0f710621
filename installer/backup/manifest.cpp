#include "backup/manifest.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "install/targets.h"
#include "packages/copies.h"
#include "packages/package_list.h"
#include "packages/project_packages.h"
#include "unity/editor.h"
#include "unity/project.h"

namespace kelvane {

namespace {

constexpr char version_prefix[] = "KELVANE-BACKUP-";
constexpr int newest_version = 4;

void append_quoted(std::string& out, std::string_view field)
{
    out += '"';
    for (const char c : field) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

bool is_field_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The fields after the first line, taken one after another; any run of whitespace separates two.
// Every read answers whether a well-formed field was there.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool word(std::string& out)
    {
        skip_separators();
        if (position_ == text_.size()) return false;
        const size_t start = position_;
        while (position_ < text_.size() && !is_field_separator(text_[position_])) ++position_;
        out.assign(text_.substr(start, position_ - start));
        return true;
    }

    // A field in double quotes with backslash escapes; one without a leading quote is a word.
    // The closing quote must end the field: a quote followed directly by more bytes is malformed.
    bool quoted(std::string& out)
    {
        skip_separators();
        if (position_ == text_.size()) return false;
        if (text_[position_] != '"') return word(out);
        ++position_;
        out.clear();
        for (;;) {
            if (position_ == text_.size()) return false;
            const char c = text_[position_++];
            if (c == '"') break;
            if (c == '\\') {
                if (position_ == text_.size()) return false;
                out += text_[position_++];
            } else {
                out += c;
            }
        }
        return position_ == text_.size() || is_field_separator(text_[position_]);
    }

    bool flag(bool& out)
    {
        std::string text;
        if (!word(text) || (text != "0" && text != "1")) return false;
        out = text == "1";
        return true;
    }

    // Unsigned decimal without sign or leading zeros, as the writer produces it.
    bool count(std::size_t& out)
    {
        std::string text;
        if (!word(text) || (text.size() > 1 && text[0] == '0')) return false;
        std::size_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return false;
            const std::size_t digit = static_cast<std::size_t>(c - '0');
            if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return false;
            value = value * 10 + digit;
        }
        out = value;
        return true;
    }

private:
    void skip_separators()
    {
        while (position_ < text_.size() && is_field_separator(text_[position_])) ++position_;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

[[noreturn]] void refuse(const wchar_t* message) { throw_operation_error(message); }

// A folder recorded in the manifest: strict UTF-8, absolute, no NUL that would cut it short.
std::wstring recorded_folder(const std::string& text)
{
    const std::wstring folder = utf8_to_wide(text);
    if (folder.find(L'\0') != std::wstring::npos || !is_absolute_path(folder))
        refuse(L"Повреждён манифест резервной копии.");
    return folder;
}

// "<package>/<relative path with slashes>" -> the file record; the first record keeps a key.
std::map<std::string, const PackageFileRecord*> package_file_index(const PackageList& packages)
{
    std::map<std::string, const PackageFileRecord*> index;
    for (const PackageRecord& package : packages) {
        for (const PackageFileRecord& file : package.files) index.emplace(package_file_key(package, file), &file);
    }
    return index;
}

int manifest_version(std::string_view first_line)
{
    for (int version = 1; version <= newest_version; ++version)
        if (first_line == version_prefix + std::to_string(version)) return version;
    return 0;
}

}  // namespace

std::string write_manifest(const BackupManifest& manifest)
{
    std::string text = version_prefix + std::to_string(newest_version) + "\n";
    for (const std::wstring* field : {&manifest.editor_folder, &manifest.project_folder, &manifest.editor_version}) {
        append_quoted(text, wide_to_utf8(*field));
        text += '\n';
    }
    text += manifest.allow_other_version ? "1\n" : "0\n";
    text += std::to_string(manifest.entries.size()) + "\n";
    for (const BackupEntry& entry : manifest.entries) {
        text += entry.existed ? "1 " : "0 ";
        append_quoted(text, entry.saved_digest);
        text += ' ';
        append_quoted(text, entry.installed_digest);
        text += ' ';
        append_quoted(text, entry.package_path);
        text += '\n';
    }
    text += std::to_string(manifest.package_copies.size()) + "\n";
    for (const PackageCopyRequest& copy : manifest.package_copies) {
        append_quoted(text, copy.package_name);
        text += ' ' + copy.source_tree_digest + ' ' + copy.translated_tree_digest + '\n';
    }
    return text;
}

BackupManifest read_manifest(const std::wstring& backup_folder)
{
    const std::wstring folder = canonical_absolute_path(backup_folder);
    const Bytes content = read_file_bytes(append_path(folder, utf8_to_wide(manifest_file_name)));
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());

    const size_t line_end = text.find('\n');
    std::string_view first_line = text.substr(0, line_end);
    if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
    const int version = manifest_version(first_line);
    if (version == 0) refuse(L"Неизвестный формат резервной копии.");
    FieldReader fields(line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1));

    BackupManifest manifest;
    std::string editor_text;
    std::string project_text;
    bool read = fields.quoted(editor_text) && fields.quoted(project_text);
    if (read && version >= 2) {
        std::string version_text;
        read = fields.quoted(version_text) && fields.flag(manifest.allow_other_version);
        if (read) manifest.editor_version = utf8_to_wide(version_text);
    }
    std::size_t entry_count = 0;
    read = read && fields.count(entry_count);
    if (!read || entry_count < 2 || (version <= 2 && entry_count > 3)) refuse(L"Повреждён манифест резервной копии.");

    // The validation reads the current version of Unity.exe.
    const EditorInstall editor = validate_editor_folder(recorded_folder(editor_text), manifest.allow_other_version);
    manifest.editor_folder = editor.editor_folder;
    const std::wstring& current_version = editor.editor_version;
    if (version == 1) manifest.editor_version = current_version;
    if (manifest.editor_version != current_version)
        refuse(L"Версия Unity изменилась после создания резервной копии. Автоматическое восстановление отменено.");
    if (!project_text.empty())
        manifest.project_folder =
            validate_project_folder(recorded_folder(project_text), manifest.editor_version).project_folder;
    if (manifest.project_folder.empty() != (entry_count < 3)) refuse(L"Повреждён список файлов резервной копии.");

    std::optional<PackageList> packages;
    std::map<std::string, const PackageFileRecord*> package_files;
    if (entry_count >= 4) {
        packages = read_package_list();
        package_files = package_file_index(*packages);
        if (entry_count > 3 + package_files.size()) refuse(L"Слишком много записей резервной копии.");
    }

    for (std::size_t i = 0; i < entry_count; ++i) {
        BackupEntry entry;
        if (!(fields.flag(entry.existed) && fields.quoted(entry.saved_digest) && fields.quoted(entry.installed_digest)))
            refuse(L"Повреждена запись резервной копии.");
        if (version >= 3 && !fields.quoted(entry.package_path)) refuse(L"Повреждён путь в резервной копии.");
        if (i >= 3) {
            const auto found = package_files.find(entry.package_path);
            if (found == package_files.end()) refuse(L"Неизвестный или повторяющийся файл пакета.");
            const PackageFileRecord& file = *found->second;
            const std::string probe = entry.existed ? entry.saved_digest : "-";
            if (!is_accepted_state(file, probe) ||
                (entry.installed_digest != file.translated_sha256 &&
                 !is_accepted_state(file, entry.installed_digest)))
                refuse(L"Отпечаток файла пакета отсутствует в журнале перевода.");
            entry.target_path = package_file_path(append_path(manifest.project_folder, L"Packages"),
                                                  utf8_to_wide(entry.package_path));
            package_files.erase(found);
        } else {
            if (!entry.package_path.empty()) refuse(L"Повреждён путь штатного файла.");
            entry.target_path = payload_target_path(manifest, i);
        }
        require_plain_path(entry.target_path);
        if (entry.existed) {
            entry.saved_content = read_file_bytes(append_path(folder, std::to_wstring(i) + L".original"));
            if (sha256_hex(entry.saved_content) != entry.saved_digest) refuse(L"Повреждён оригинал в резервной копии.");
        } else if (!entry.saved_digest.empty()) {
            refuse(L"Повреждена отметка отсутствующего файла.");
        }
        if (entry.installed_digest.size() != 64) refuse(L"Повреждена контрольная сумма.");
        manifest.entries.push_back(std::move(entry));
    }

    if (version == 4) {
        std::size_t copy_count = 0;
        if (!fields.count(copy_count)) refuse(L"Повреждён список пакетных копий.");
        if (copy_count != 0 && !packages) packages = read_package_list();
        if (copy_count != 0 && (copy_count > packages->size() || manifest.project_folder.empty()))
            refuse(L"Повреждён список пакетных копий.");
        for (std::size_t c = 0; c < copy_count; ++c) {
            PackageCopyRequest copy;
            const bool copy_read = fields.quoted(copy.package_name) && fields.word(copy.source_tree_digest) &&
                                   fields.word(copy.translated_tree_digest);
            const bool repeated = std::any_of(manifest.package_copies.begin(), manifest.package_copies.end(),
                                              [&](const PackageCopyRequest& other) {
                                                  return other.package_name == copy.package_name;
                                              });
            const bool listed = find_package_record(*packages, copy.package_name) != nullptr;
            if (!copy_read || copy.translated_tree_digest.size() != 64 || repeated || !listed)
                refuse(L"Неизвестный пакет в резервной копии.");
            const std::wstring name = utf8_to_wide(copy.package_name);
            const std::wstring saved_package = append_path(append_path(folder, L"original-packages"), name);
            if (make_embedded_copy(saved_package, L"") != copy.source_tree_digest)
                throw_operation_error(L"Изменена резервная копия пакета: " + name);
            const std::string inside = copy.package_name + "/";
            for (const BackupEntry& entry : manifest.entries)
                if (entry.package_path.compare(0, inside.size(), inside) == 0)
                    refuse(L"Пересекающиеся записи резервной копии.");
            manifest.package_copies.push_back(std::move(copy));
        }
    }

    std::string extra;
    if (fields.word(extra)) refuse(L"Лишние данные в манифесте.");
    return manifest;
}

}  // namespace kelvane
