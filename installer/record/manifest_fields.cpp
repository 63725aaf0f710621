#include "record/manifest_fields.h"

#include <limits>
#include <utility>

#include "foundation/messages.h"

namespace kelvane {

namespace {

// The words of the base folders in a version 6 manifest.
constexpr std::pair<TargetBase, const char*> base_words[] = {
    {TargetBase::editor_folder, "editor"},
    {TargetBase::unity_folder, "unity"},
    {TargetBase::project_folder, "project"},
};

bool is_field_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

void append_quoted(std::string& out, std::string_view field)
{
    out += '"';
    for (const char c : field) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

const char* base_word(TargetBase base)
{
    for (const auto& [known, word] : base_words)
        if (known == base) return word;
    return "";
}

bool base_of_word(const std::string& word, TargetBase& base)
{
    for (const auto& [known, text] : base_words)
        if (word == text) {
            base = known;
            return true;
        }
    return false;
}

std::wstring field_text(const std::string& text)
{
    try {
        return utf8_to_wide(text);
    } catch (const OperationError&) {
        throw_operation_error(messages::manifest_not_utf8);
    }
}

bool FieldReader::word(std::string& out)
{
    skip_separators();
    if (position_ == text_.size()) return false;
    const std::size_t start = position_;
    while (position_ < text_.size() && !is_field_separator(text_[position_])) ++position_;
    out.assign(text_.substr(start, position_ - start));
    return true;
}

bool FieldReader::quoted(std::string& out)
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

bool FieldReader::flag(bool& out)
{
    std::string text;
    if (!word(text) || (text != "0" && text != "1")) return false;
    out = text == "1";
    return true;
}

bool FieldReader::count(std::size_t& out)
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

void FieldReader::skip_separators()
{
    while (position_ < text_.size() && is_field_separator(text_[position_])) ++position_;
}

}  // namespace kelvane
