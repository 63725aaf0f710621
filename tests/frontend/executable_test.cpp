// The shipped executable, run as a user or a deployment script runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/digest.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

std::wstring kelvane_exe() { return canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context()); }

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
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(messages::unknown_option) + "--path.\n");
}

TEST(KelvaneExe, MissingPathFailsAndReportFolderIsCreated)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"новая папка\\отчёт.txt";
    EXPECT_EQ(run_kelvane(L"--install --quiet --report \"" + report + L"\""), 1);
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(messages::path_missing) + "\n");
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
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(messages::unknown_option) + "--pakages.\n");
}

TEST(KelvaneExe, HelpEndsWithZero)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    EXPECT_EQ(run_kelvane(L"--help --quiet --report \"" + report + L"\""), 0);
    EXPECT_EQ(tests::read_file(report).rfind("exit_code=0\n" + wide_to_utf8(L"Кельвейн — русский перевод"), 0), 0u);
}

// The version run of a deployment script: the project version, the Unity version and the digest of
// the catalogue it carries (payload/ru.po), as the report.
TEST(KelvaneExe, VersionWritesTheReportAndEndsWithZero)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    EXPECT_EQ(run_kelvane(L"--version --quiet --report \"" + report + L"\""), 0);
    const std::string catalogue = tests::read_file(canonical_absolute_path(utf8_to_wide(KELVANE_PAYLOAD_DIR "/ru.po"), tests::test_context()));
    EXPECT_EQ(tests::read_file(report), "exit_code=0\n" + wide_to_utf8(L"Кельвейн ") + KELVANE_PROJECT_VERSION +
                                            "\nUnity 6000.4.4f1\n" + wide_to_utf8(L"SHA-256 каталога: ") +
                                            sha256_hex(catalogue) + "\n");
}

// Started from a console program with its standard output on a file, as a script that redirects it
// (Kelvane.exe attaches to the parent's console, then writes UTF-8 to the file).
TEST(KelvaneExe, VersionAndHelpGoToTheRedirectedStandardOutput)
{
    tests::TempFolder temp;
    const std::wstring output = temp / L"out.txt";
    EXPECT_EQ(tests::run_process_with_output(kelvane_exe(), L"Kelvane.exe --version --quiet", output), 0);
    const std::string catalogue = tests::read_file(canonical_absolute_path(utf8_to_wide(KELVANE_PAYLOAD_DIR "/ru.po"), tests::test_context()));
    EXPECT_EQ(tests::read_file(output), wide_to_utf8(L"Кельвейн ") + KELVANE_PROJECT_VERSION + "\nUnity 6000.4.4f1\n" +
                                            wide_to_utf8(L"SHA-256 каталога: ") + sha256_hex(catalogue) + "\n");
    EXPECT_EQ(tests::run_process_with_output(kelvane_exe(), L"Kelvane.exe --help --quiet", output), 0);
    const std::string help = tests::read_file(output);
    EXPECT_EQ(help.substr(0, help.find('\n') + 1),
              wide_to_utf8(L"Кельвейн — русский перевод интерфейса Unity Editor 6000.4.4f1.\n"));
    // the commands of a project's own part, each with its line of explanation
    EXPECT_NE(help.find(wide_to_utf8(L"\nKelvane.exe --uninstall --path <проект>\n"
                                     L"    удалить перевод из проекта: отменить его часть всех завершённых установок, "
                                     L"начиная с последней\n")),
              std::string::npos)
        << help;
    EXPECT_NE(help.find(wide_to_utf8(L"\nKelvane.exe --status --path <проект>\n"
                                     L"    показать записи проекта о его части установок, новые первыми\n")),
              std::string::npos)
        << help;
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
    const std::string identity =
        std::string("name=\"KelvaneInstaller\" version=\"") + KELVANE_PROJECT_VERSION + "\" processorArchitecture=\"amd64\"";
    for (const char* part : {identity.c_str(),
                             "level=\"asInvoker\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", ">true</longPathAware>",
                             "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
                             "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"
                             "</dpiAwareness>"})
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
    // the project version of CMakeLists.txt, in the strings and in the fixed part
    const std::wstring project_version = utf8_to_wide(KELVANE_PROJECT_VERSION);
    EXPECT_EQ(value(L"FileVersion"), project_version);
    EXPECT_EQ(value(L"ProductVersion"), project_version);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
    ASSERT_EQ(fixed_size, sizeof(VS_FIXEDFILEINFO));
    const auto dotted = [](DWORD high, DWORD low) {
        return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
               L"." + std::to_wstring(LOWORD(low));
    };
    EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), project_version);
    EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), project_version);
    EXPECT_EQ(program_version, project_version);
    EXPECT_EQ(value(L"FileDescription"), L"Установка русского перевода интерфейса Unity Editor");
    EXPECT_EQ(value(L"LegalCopyright"), L"© 2026 Кельвейн");
    EXPECT_EQ(value(L"Comments"), L"Русский перевод интерфейса Unity Editor 6000.4.4f1");
}

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bits;
    DWORD size;
    WORD id;
};
#pragma pack(pop)

std::string resource_bytes(HMODULE image, LPCWSTR name, LPCWSTR type)
{
    const HRSRC resource = FindResourceW(image, name, type);
    if (resource == nullptr) return "";
    return std::string(static_cast<const char*>(LockResource(LoadResource(image, resource))),
                       SizeofResource(image, resource));
}

// The BGRA bytes of pixel (x, y), counted from the top, of a 32-bit icon image.
std::string icon_pixel(const std::string& image, int side, int x, int y)
{
    return image.substr(40 + (static_cast<size_t>(side - 1 - y) * side + x) * 4, 4);
}

}  // namespace

// The icon is the one drawn at build time from payload/kelvane-icon.txt, image for image: a white
// letter on blue, transparent around the rounded corners.
TEST(KelvaneExe, CarriesTheIconDrawnFromItsDescription)
{
    const std::string drawn = tests::read_file(canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/icon/kelvane.ico"), tests::test_context()));
    HMODULE image = LoadLibraryExW(kelvane_exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    const std::string group = resource_bytes(image, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    const size_t count = static_cast<unsigned char>(group[4]);
    ASSERT_EQ(group.size(), 6 + count * sizeof(GroupIconEntry));
    std::vector<int> sides;
    std::string large;
    for (size_t i = 0; i < count; ++i) {
        GroupIconEntry entry{};
        memcpy(&entry, group.data() + 6 + i * sizeof(entry), sizeof(entry));
        const int side = entry.width == 0 ? 256 : entry.width;
        sides.push_back(side);
        EXPECT_EQ(entry.bits, 32);
        const std::string bytes = resource_bytes(image, MAKEINTRESOURCEW(entry.id), RT_ICON);
        // the same image at the same place in the drawn file's directory
        DWORD size = 0;
        DWORD offset = 0;
        memcpy(&size, drawn.data() + 6 + i * 16 + 8, 4);
        memcpy(&offset, drawn.data() + 6 + i * 16 + 12, 4);
        EXPECT_EQ(bytes, drawn.substr(offset, size)) << side;
        if (side == 256) large = bytes;
    }
    FreeLibrary(image);
    EXPECT_EQ(sides, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
    ASSERT_FALSE(large.empty());
    EXPECT_EQ(icon_pixel(large, 256, 88, 128), std::string("\xff\xff\xff\xff"));  // the stem
    EXPECT_EQ(icon_pixel(large, 256, 2, 2)[3], '\0');                               // outside the corner
    const std::string blue = icon_pixel(large, 256, 128, 24);
    EXPECT_EQ(blue[3], '\xff');
    EXPECT_GT(static_cast<unsigned char>(blue[0]), static_cast<unsigned char>(blue[2]) + 100);  // blue over red
}

// A silent run that crashes writes its report and ends with exit code 1 at once, in place of the
// system's crash box.
TEST(SilentRun, CrashWritesTheReportAndEndsWithOne)
{
    for (const std::wstring crash : {L"fault", L"terminate"}) {
        SCOPED_TRACE(wide_to_utf8(crash));
        tests::TempFolder temp;
        const std::wstring report = temp / L"r.txt";
        const std::wstring host = canonical_absolute_path(utf8_to_wide(KELVANE_CRASH_HOST), tests::test_context());
        EXPECT_EQ(tests::run_process(host, L"crash_host \"" + report + L"\" " + crash), 1);
        const std::string code = crash == L"fault" ? "0xC0000005" : "0xE06D7363";
        EXPECT_EQ(tests::read_file(report),
                  "exit_code=1\n" + wide_to_utf8(messages::program_crashed) + code + ".\n");
    }
}

namespace {

// A copy of a Unity stand-in whose version resource claims a length far beyond itself (the
// root block's wLength), the damage that crashed the system's version reading.
void write_damaged_unity_exe(const std::wstring& path)
{
    std::string bytes = tests::read_file(tests::fake_unity_exe(L"6000_4_4f1"));
    const std::wstring key = L"VS_VERSION_INFO";
    const std::string pattern(reinterpret_cast<const char*>(key.c_str()), (key.size() + 1) * sizeof(wchar_t));
    const std::size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos);
    bytes[at - 6] = '\xff';
    bytes[at - 5] = '\xff';
    tests::write_file(path, bytes);
}

}  // namespace

// Hostile command lines and inputs of a silent run: every one ends at once (no box waits), with
// exit code 1 and its Russian message as the report, and changes nothing else.
TEST(SilentRun, HostileCommandLinesEndAtOnceWithTheirReport)
{
    tests::TempFolder temp;
    tests::make_folder(temp / L"Damaged\\Editor\\Data\\Localization");
    write_damaged_unity_exe(temp / L"Damaged\\Editor\\Unity.exe");
    if (HasFatalFailure()) return;
    tests::make_folder(temp / L"Not a backup");
    tests::write_file(temp / L"Not a backup\\notes.txt", "x");
    const std::wstring report = temp / L"r.txt";
    const std::wstring quoted_report = L"\"" + report + L"\"";
    const auto unknown = [](const std::wstring& argument) { return messages::unknown_option + argument + L"."; };
    const struct {
        std::wstring arguments;
        std::wstring message;
    } cases[] = {
        {L"--install --path --quiet --report " + quoted_report, unknown(L"--path")},
        {L"--quiet --report " + quoted_report, messages::quiet_without_operation},
        {L"--report " + quoted_report + L" --packages --quiet --allow-other-version", messages::quiet_without_operation},
        {L"--install --path \"" + (temp / L"Damaged") + L"\" --project --quiet --report " + quoted_report,
         unknown(L"--project")},
        {L"--restore --quiet --report " + quoted_report + L" --path", unknown(L"--path")},
        {L"--discover --quiet --report " + quoted_report + L" --pakages", unknown(L"--pakages")},
        {L"--install --path \" \" --quiet --report " + quoted_report, messages::path_unresolvable + std::wstring(L"« »")},
        {L"--inspect-packages --path C:\\con --quiet --report " + quoted_report,
         messages::path_unresolvable + std::wstring(L"«C:\\con»")},
        {L"--install --path \"" + (temp / L"Damaged") + L"\" --quiet --report " + quoted_report,
         messages::unity_exe_version_unreadable},
        {L"--restore --path \"" + (temp / L"Not a backup") + L"\" --quiet --report " + quoted_report,
         messages::not_a_backup_folder + (temp / L"Not a backup")},
    };
    const auto before = tests::snapshot_tree(temp.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.arguments));
        EXPECT_EQ(tests::run_process_within(kelvane_exe(), L"Kelvane.exe " + c.arguments, 30000), 1);
        EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(c.message) + "\n");
        ASSERT_TRUE(DeleteFileW(report.c_str()));
        EXPECT_EQ(tests::snapshot_tree(temp.path()), before);
    }
}
