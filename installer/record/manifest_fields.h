// The fields of manifest.txt as its lines hold them: words, flags, counts and quoted texts, any run
// of whitespace between two, and the words of the base folders of targets. The manifest's writer and
// parser (backup/manifest.h) and the line of each kind of change (record/changes.h) use them.
#pragma once
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "foundation/text.h"
#include "foundation/work_pool.h"
#include "record/records.h"

namespace kelvane {

// Appends the field in double quotes, a backslash before each quote and backslash in it.
void append_quoted(std::string& out, std::string_view field);

// The word of a base folder in a version 6 manifest: "editor", "unity" or "project".
const char* base_word(TargetBase base);
// The base folder of such a word; false for any other word.
bool base_of_word(const std::string& word, TargetBase& base);

// A text field of the manifest, strict UTF-8; a field that is not is damage of the manifest
// (manifest_not_utf8, raised).
std::wstring field_text(const std::string& text);

// Keeps the failure `message` in the record of the text where reading stopped, for the reader to
// raise when it gets there.
template <typename Record>
void mark_malformed(Outcome<Record>& record, const wchar_t* message)
{
    record.failure = std::make_exception_ptr(OperationError(wide_to_utf8(message)));
}

// The fields after the first line, taken one after another; any run of whitespace separates two.
// Every read answers whether a well-formed field was there.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool word(std::string& out);
    // A field in double quotes with backslash escapes; one without a leading quote is a word.
    // The closing quote must end the field: a quote followed directly by more bytes is malformed.
    bool quoted(std::string& out);
    bool flag(bool& out);
    // Unsigned decimal without sign or leading zeros, as the writer produces it.
    bool count(std::size_t& out);

private:
    void skip_separators();

    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace kelvane
