#include <windows.h>

#include <filesystem>
#include <new>
#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"

using namespace kelvane;

TEST(Utf8ToWide, ConvertsStrictly)
{
    EXPECT_EQ(utf8_to_wide(""), L"");
    EXPECT_EQ(utf8_to_wide("\xEF\xBB\xBF" "A"), std::wstring(L"\xFEFF" L"A"));
    EXPECT_EQ(utf8_to_wide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    try {
        utf8_to_wide("\xC3\x28");
        FAIL() << "invalid UTF-8 accepted";
    } catch (const OperationError& failure) {
        EXPECT_STREQ(failure.what(), "Invalid UTF-8");
    }
}

TEST(WideToUtf8, RoundTripsCyrillic)
{
    const std::wstring text = L"Кельвейн — Инструкция-Кельвейн.txt \U0001F600";
    EXPECT_EQ(utf8_to_wide(wide_to_utf8(text)), text);
    EXPECT_EQ(wide_to_utf8(L"Да"), "\xD0\x94\xD0\xB0");
    EXPECT_EQ(wide_to_utf8(L""), "");
}

// Every character that a reader may take for a line end or a control is escaped, each once and in
// place; the line feeds of a text of lines stay where they are asked to.
TEST(EscapeControls, WritesLineEndsAndControlsInTheirCodes)
{
    const struct {
        std::wstring text;
        std::wstring one_line;
        std::wstring lines;
    } cases[] = {
        {L"C:\\Unity\\Проект", L"C:\\Unity\\Проект", L"C:\\Unity\\Проект"},
        {std::wstring(L"a\0b", 3), L"a<U+0000>b", L"a<U+0000>b"},
        {L"a\nb\rc\td\x1f", L"a<U+000A>b<U+000D>c<U+0009>d<U+001F>", L"a\nb<U+000D>c<U+0009>d<U+001F>"},
        {L"\x7f\x80\x85\x9f\xa0", L"<U+007F><U+0080><U+0085><U+009F>\xa0", L"<U+007F><U+0080><U+0085><U+009F>\xa0"},
        {L"x\u2028y\u2029z\u2027\u202a", L"x<U+2028>y<U+2029>z\u2027\u202a", L"x<U+2028>y<U+2029>z\u2027\u202a"},
        {L" ~<>", L" ~<>", L" ~<>"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(escape_controls(item.text), item.one_line) << wide_to_utf8(item.one_line);
        EXPECT_EQ(escape_controls_within_lines(item.text), item.lines) << wide_to_utf8(item.lines);
    }
}

// A failed Windows call names its code and paths, and keeps the code and what was done.
TEST(ErrorText, FilesystemErrorNamesCodeAndPaths)
{
    try {
        throw_filesystem_error("create folder", L"C:\\x", 5);
    } catch (const OperationError& failure) {
        EXPECT_EQ(error_text(failure), L"Ошибка файловой системы Windows (5) C:\\x ");
        EXPECT_EQ(failure.windows_error, 5u);
        EXPECT_EQ(std::string(failure.operation), "create folder");
        EXPECT_TRUE(is_filesystem_error(failure));
    }
    try {
        throw_filesystem_error("copy file", L"C:\\a", L"D:\\б", static_cast<unsigned long>(-3));
    } catch (const OperationError& failure) {
        EXPECT_EQ(error_text(failure), L"Ошибка файловой системы Windows (-3) C:\\a D:\\б");
    }
    try {
        throw_operation_error(L"Ошибка чтения: C:\\x", 33);
    } catch (const OperationError& failure) {
        EXPECT_EQ(failure.windows_error, 33u);
        EXPECT_FALSE(is_filesystem_error(failure));
    }
}

TEST(ErrorText, DecodesOwnAndSystemMessages)
{
    try {
        throw_operation_error(messages::payload_empty);
    } catch (const std::exception& failure) {
        EXPECT_EQ(error_text(failure), messages::payload_empty);
    }
    EXPECT_EQ(error_text(std::runtime_error("")), L"");
    // a failed allocation in Russian, never the library's "std::bad_alloc"
    EXPECT_EQ(error_text(std::bad_alloc()), messages::out_of_memory);
    EXPECT_EQ(error_text(std::bad_array_new_length()), messages::out_of_memory);
    // Not UTF-8: decoded in the ANSI code page of the system.
    const std::string ansi = "\xC4\xE0";  // "Да" in Windows-1251
    std::wstring expected(4, L'\0');
    expected.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, expected.data(), 4) - 1));
    EXPECT_EQ(error_text(std::runtime_error(ansi)), expected);
    if (GetACP() == 1251) {
        EXPECT_EQ(expected, L"Да");
    }
}
