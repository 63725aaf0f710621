// The shipped executable, run as a user or a deployment script runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "foundation/text.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

std::wstring kelvane_exe() { return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe")); }

int run_kelvane(const std::wstring& arguments)
{
    return tests::run_process(kelvane_exe(), L"Kelvane.exe " + arguments);
}

}  // namespace

TEST(KelvaneExe, IncompleteOptionFailsWithReport)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    EXPECT_EQ(run_kelvane(L"--quiet --report \"" + report + L"\" --path"), 1);
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(L"Неизвестный или неполный параметр.") + "\n");
}

TEST(KelvaneExe, MissingPathFailsAndReportFolderIsCreated)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"новая папка\\отчёт.txt";
    EXPECT_EQ(run_kelvane(L"--install --quiet --report \"" + report + L"\""), 1);
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(L"Не указан путь.") + "\n");
}

TEST(KelvaneExe, UnwritableReportTurnsRunIntoFailure)
{
    tests::TempFolder temp;
    tests::write_file(temp / L"file", "x");
    // The report's folder would have to be created below a file.
    EXPECT_EQ(run_kelvane(L"--quiet --report \"" + (temp / L"file\\r.txt") + L"\" --path"), 1);
    EXPECT_EQ(tests::read_file(temp / L"file"), "x");
    EXPECT_EQ(tests::list_tree(temp.path()), std::vector<std::string>{"file"});
}

// The typo before "--quiet" of a deployment script: the program ends at once (a box would keep it
// waiting for ever) with the report and code 1.
TEST(KelvaneExe, TypoBeforeQuietEndsAtOnceWithReport)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    EXPECT_EQ(run_kelvane(L"--install --path \"" + (temp / L"Unity") + L"\" --pakages --quiet --report \"" + report + L"\""),
              1);
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(L"Неизвестный или неполный параметр.") + "\n");
}

TEST(KelvaneExe, HelpEndsWithZero)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    EXPECT_EQ(run_kelvane(L"--help --quiet --report \"" + report + L"\""), 0);
    EXPECT_EQ(tests::read_file(report).rfind("exit_code=0\n" + wide_to_utf8(L"Кельвейн — русский перевод"), 0), 0u);
}

TEST(KelvaneExe, CarriesManifestAndVersion)
{
    HMODULE image = LoadLibraryExW(kelvane_exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const std::string text(static_cast<const char*>(LockResource(LoadResource(image, manifest))),
                           SizeofResource(image, manifest));
    FreeLibrary(image);
    for (const char* part : {"name=\"KelvaneInstaller\" version=\"1.0.0.0\" processorArchitecture=\"amd64\"",
                             "level=\"asInvoker\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", ">true</longPathAware>"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(kelvane_exe().c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(kelvane_exe().c_str(), 0, size, block.data()));
    auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041904b0\\") + name;
        return VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) ? std::wstring(text)
                                                                                                  : std::wstring();
    };
    EXPECT_EQ(value(L"ProductName"), L"Кельвейн");
    EXPECT_EQ(value(L"FileVersion"), L"1.0.0.0");
    EXPECT_EQ(value(L"FileDescription"), L"Установка русского перевода интерфейса Unity Editor");
}
