// The summary's sentence about the catalogue's unconfirmed names: the count, from catalogue texts,
// and its Russian plural form.
#include <gtest/gtest.h>

#include <string>

#include "frontend/dialogue.h"
#include "install/catalogue.h"

using namespace kelvane;

namespace {

// A catalogue with `unconfirmed` entries that count, one kind after another, each followed by a
// confirmed entry of another kind, behind the header entry and an obsolete one.
std::string catalogue_with(std::size_t unconfirmed)
{
    const std::string counted[] = {
        "msgid \"Empty %\"\nmsgstr \"\"\n",
        "#: Editor/Src/Menu.cpp\n#, fuzzy\nmsgid \"Fuzzy %\"\nmsgstr \"Нечёткий %\"\n",
        "#, c-format,fuzzy\n#| msgid \"Old %\"\nmsgid \"Flags %\"\nmsgstr \"%d\"\n",
        "msgid \"% file\"\nmsgid_plural \"% files\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\nmsgstr[2] \"\"\n",
        "msgctxt \"Menu\"\r\nmsgid \"\"\r\n\"Split %\"\r\nmsgstr \"\"\r\n\"\"\r\n",
    };
    const std::string confirmed[] = {
        "msgid \"Done %\"\nmsgstr \"Готово %\"\n",
        "msgid \"% item\"\nmsgid_plural \"% items\"\nmsgstr[0] \"\"\nmsgstr[1] \"% элемента\"\nmsgstr[2] \"\"\n",
        "#, c-format\nmsgid \"Lines %\"\nmsgstr \"\"\n\"Строки %\"\n",
        "msgctxt \"Empty\"\nmsgid \"Context %\"\nmsgstr \"Контекст %\"\n",
    };
    std::string text = "# Каталог\nmsgid \"\"\nmsgstr \"\"\n\"Language: ru\\n\"\n\n#, fuzzy\n#~ msgid \"Gone\"\n#~ msgstr \"\"\n\n";
    for (std::size_t i = 0; i < unconfirmed; ++i) {
        const std::string number = std::to_string(i);
        for (std::string entry : {counted[i % 5], confirmed[i % 4]}) {
            for (std::size_t at; (at = entry.find('%')) != std::string::npos;) entry.replace(at, 1, number);
            text += entry + "\n";
        }
    }
    // entries one after another without a blank line between them, the last without a line feed
    return text + "msgid \"Last\"\nmsgstr \"Последний\"\nmsgid \"Very last\"\nmsgstr \"Самый последний\"";
}

}  // namespace

TEST(UnconfirmedNames, CountedFromTheCatalogueAndSaidInTheirPluralForm)
{
    struct Case {
        std::size_t unconfirmed;
        std::wstring sentence;
    };
    const Case cases[] = {
        {0, L""},
        {1, L"1 неподтверждённое название сохранено на английском."},
        {3, L"3 неподтверждённых названия сохранены на английском."},
        {5, L"5 неподтверждённых названий сохранены на английском."},
        {21, L"21 неподтверждённое название сохранено на английском."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unconfirmed);
        const std::size_t count = count_unconfirmed_entries(catalogue_with(c.unconfirmed));
        EXPECT_EQ(count, c.unconfirmed);
        EXPECT_EQ(unconfirmed_names_sentence(count), c.sentence);
    }
    EXPECT_EQ(count_unconfirmed_entries(""), 0u);
    EXPECT_EQ(count_unconfirmed_entries("msgid \"Last\"\nmsgstr \"\""), 1u);
}

TEST(UnconfirmedNames, RussianPluralForms)
{
    const std::pair<std::size_t, const wchar_t*> cases[] = {
        {2, L"2 неподтверждённых названия сохранены"},    {4, L"4 неподтверждённых названия сохранены"},
        {11, L"11 неподтверждённых названий сохранены"},  {12, L"12 неподтверждённых названий сохранены"},
        {14, L"14 неподтверждённых названий сохранены"},  {20, L"20 неподтверждённых названий сохранены"},
        {22, L"22 неподтверждённых названия сохранены"},  {25, L"25 неподтверждённых названий сохранены"},
        {101, L"101 неподтверждённое название сохранено"}, {111, L"111 неподтверждённых названий сохранены"},
        {112, L"112 неподтверждённых названий сохранены"}, {121, L"121 неподтверждённое название сохранено"},
        {1004, L"1004 неподтверждённых названия сохранены"},
    };
    for (const auto& [count, start] : cases)
        EXPECT_EQ(unconfirmed_names_sentence(count), std::wstring(start) + L" на английском.") << count;
}
