// The whole run for a command line: which boxes it shows, its report and its exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/digest.h"
#include "foundation/text.h"
#include "frontend/run.h"
#include "frontend/shell.h"
#include "install/apps_entry.h"
#include "support/saved_shell_calls.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

struct ShownMessage {
    std::wstring text;
    unsigned int style = 0;
    bool operator==(const ShownMessage&) const = default;
};

std::vector<ShownMessage> shown;
std::vector<TaskDialogRequest> dialogs;

int record_message(const std::wstring& text, unsigned int style)
{
    shown.push_back({text, style});
    return IDOK;
}

TaskDialogAnswer record_task_dialog(const TaskDialogRequest& request)
{
    dialogs.push_back(request);
    return TaskDialogAnswer{S_OK, IDOK};
}

// Message boxes are recorded instead of shown, for the lifetime of the object.
class RecordedBoxes {
public:
    RecordedBoxes()
    {
        shown.clear();
        dialogs.clear();
        shell_calls().show_message = record_message;
        shell_calls().show_task_dialog = record_task_dialog;
    }

private:
    tests::SavedShellCalls saved_;
};

constexpr unsigned int information = MB_OK | MB_ICONINFORMATION;
constexpr unsigned int failure = MB_OK | MB_ICONERROR;
std::wstring unknown_option(const std::wstring& argument) { return messages::unknown_option + argument + L"."; }

const std::wstring usage =
    L"Кельвейн — русский перевод интерфейса Unity Editor 6000.4.4f1.\n"
    L"Без параметров программа ведёт диалог в окнах.\n\n"
    L"Kelvane.exe --install --path <папка Unity или Editor> [--project <проект>] [--packages] [--allow-other-version]\n"
    L"    установить перевод; резервная копия — в KelvaneBackups рядом с Editor\n"
    L"Kelvane.exe --restore --path <папка резервной копии>\n"
    L"    вернуть файлы, какими они были до установки\n"
    L"Kelvane.exe --restore --path <папка Unity или Editor>\n"
    L"    вернуть файлы последней завершённой установки в эту Unity\n"
    L"Kelvane.exe --uninstall --path <папка Unity или Editor>\n"
    L"    удалить перевод полностью: отменить все завершённые установки в эту Unity, начиная с последней\n"
    L"Kelvane.exe --uninstall --path <проект>\n"
    L"    удалить перевод из проекта: отменить его часть всех завершённых установок, начиная с последней\n"
    L"Kelvane.exe --discover [--allow-other-version]\n"
    L"    перечислить подходящие установки Unity\n"
    L"Kelvane.exe --inspect-packages --path <проект>\n"
    L"    показать состояние пакетов проекта\n"
    L"Kelvane.exe --status --path <папка Unity или Editor>\n"
    L"    показать резервные копии этой Unity, новые первыми, и чей каталог перевода установлен\n"
    L"Kelvane.exe --status --path <проект>\n"
    L"    показать записи проекта о его части установок, новые первыми\n"
    L"Kelvane.exe --version\n"
    L"    показать версию программы, версию Unity и SHA-256 встроенного каталога\n"
    L"Kelvane.exe --help (или /?)\n"
    L"    эта справка\n\n"
    L"--project — также установить расширение меню в Unity-проект;\n"
    L"--packages — также перевести пакеты проекта;\n"
    L"--allow-other-version — согласие на установку в другую версию Unity;\n"
    L"--quiet — не показывать окна;\n"
    L"--report <файл> — записать код выхода и результат в файл (UTF-8);\n"
    L"--log <файл> — дописать журнал запуска в файл (UTF-8); журнал установки, восстановления и удаления\n"
    L"    пишется и в log.txt её резервной копии.\n\n"
    L"Коды выхода: 0 — успех, 1 — ошибка, 2 — отменено пользователем,\n"
    L"1618 — для этой папки уже выполняется другая установка или восстановление.";

// What "--version" says: the project version, the Unity version, the digest of payload/ru.po.
std::wstring expected_version_text()
{
    const std::string catalogue = tests::read_file(canonical_absolute_path(utf8_to_wide(KELVANE_PAYLOAD_DIR "/ru.po"), tests::test_context()));
    return L"Кельвейн " + utf8_to_wide(KELVANE_PROJECT_VERSION) + L"\nUnity 6000.4.4f1\nSHA-256 каталога: " +
           utf8_to_wide(sha256_hex(catalogue));
}

}  // namespace

// A typo before "--quiet" in a deployment: no box that nobody would see, the report, code 1.
TEST(SilentRun, FailureBeforeQuietShowsNoBoxAndWritesTheReport)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    RecordedBoxes boxes;
    EXPECT_EQ(run_program({L"--install", L"--path", temp / L"Unity", L"--pakages", L"--quiet", L"--report", report}), 1);
    EXPECT_EQ(shown, std::vector<ShownMessage>{});
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(unknown_option(L"--pakages")) + "\n");
}

TEST(SilentRun, FailureBeforeReportShowsItsBoxAndWritesTheReport)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    RecordedBoxes boxes;
    EXPECT_EQ(run_program({L"--discover", L"--Quiet", L"--report", report}), 1);
    EXPECT_EQ(shown, (std::vector<ShownMessage>{{unknown_option(L"--Quiet"), failure}}));
    EXPECT_EQ(tests::read_file(report), "exit_code=1\n" + wide_to_utf8(unknown_option(L"--Quiet")) + "\n");
}

TEST(HelpRun, ShowsTheUsageAndEndsWithZero)
{
    for (const std::vector<std::wstring>& arguments : std::vector<std::vector<std::wstring>>{
             {L"--help"}, {L"/?"}, {L"--install", L"--path", L"C:\\U", L"--help"}, {L"--bogus", L"/?"}}) {
        RecordedBoxes boxes;
        EXPECT_EQ(run_program(arguments), 0) << wide_to_utf8(arguments.front());
        // a result dialog as wide as the longest line of the usage
        EXPECT_EQ(shown, std::vector<ShownMessage>{}) << wide_to_utf8(arguments.front());
        ASSERT_EQ(dialogs.size(), 1u) << wide_to_utf8(arguments.front());
        EXPECT_EQ(dialogs[0].content, usage);
        EXPECT_TRUE(dialogs[0].information);
        EXPECT_TRUE(dialogs[0].fit_lines);
        EXPECT_TRUE(dialogs[0].buttons.empty());
    }
}

TEST(HelpRun, WritesTheUsageAsTheReport)
{
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    {
        RecordedBoxes boxes;
        EXPECT_EQ(run_program({L"--report", report, L"/?", L"--quiet"}), 0);
        EXPECT_EQ(shown, std::vector<ShownMessage>{});
    }
    EXPECT_EQ(tests::read_file(report), "exit_code=0\n" + wide_to_utf8(usage) + "\n");
    {
        RecordedBoxes boxes;
        EXPECT_EQ(run_program({L"--help", L"--report", report}), 0);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].content, usage);
    }
    EXPECT_EQ(tests::read_file(report), "exit_code=0\n" + wide_to_utf8(usage) + "\n");
}

// "--version" wherever it stands: the box with the version text unless quiet, the text as the
// report, code 0.
TEST(VersionRun, ShowsTheVersionAndEndsWithZero)
{
    const std::wstring text = expected_version_text();
    for (const std::vector<std::wstring>& arguments : std::vector<std::vector<std::wstring>>{
             {L"--version"}, {L"--install", L"--path", L"C:\\U", L"--version"}, {L"--bogus", L"--version"}}) {
        RecordedBoxes boxes;
        EXPECT_EQ(run_program(arguments), 0) << wide_to_utf8(arguments.front());
        EXPECT_EQ(shown, (std::vector<ShownMessage>{{text, information}})) << wide_to_utf8(arguments.front());
    }
    tests::TempFolder temp;
    const std::wstring report = temp / L"r.txt";
    {
        RecordedBoxes boxes;
        EXPECT_EQ(run_program({L"--version", L"--quiet", L"--report", report}), 0);
        EXPECT_EQ(shown, std::vector<ShownMessage>{});
    }
    EXPECT_EQ(tests::read_file(report), "exit_code=0\n" + wide_to_utf8(text) + "\n");
}

// An installation writes its entry in Settings → Apps in HKLM when the run is elevated and in HKCU
// otherwise, its uninstall commands running the copy of the program kept for that hive.
TEST(InstallRun, TheAppsEntryIsTheMachinesWhenElevatedAndTheUsersOtherwise)
{
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        tests::TempFolder temp;
        const std::wstring unity = temp / L"Unity";
        tests::write_file(unity + L"\\Editor\\Unity.exe", tests::read_file(tests::fake_unity_exe(L"6000_4_4f1")));
        tests::make_folder(unity + L"\\Editor\\Data\\Localization");
        tests::SavedShellCalls saved;
        shell_calls().is_elevated_admin = elevated ? +[] { return true; } : +[] { return false; };
        EXPECT_EQ(run_program({L"--install", L"--quiet", L"--path", unity}), 0);
        const std::wstring key = std::wstring(apps_uninstall_key) + L"\\" + apps_entry_name(unity);
        const auto has_entry = [&](HKEY hive) {
            HKEY opened = nullptr;
            const bool found = RegOpenKeyExW(hive, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) == ERROR_SUCCESS;
            if (found) RegCloseKey(opened);
            return found;
        };
        EXPECT_EQ(has_entry(HKEY_LOCAL_MACHINE), elevated);
        EXPECT_EQ(has_entry(HKEY_CURRENT_USER), !elevated);
        HKEY opened = nullptr;
        ASSERT_EQ(RegOpenKeyExW(elevated ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), 0,
                                KEY_READ | KEY_WOW64_64KEY, &opened),
                  ERROR_SUCCESS);
        wchar_t command[2048] = {};
        DWORD size = sizeof command - sizeof(wchar_t);
        RegQueryValueExW(opened, L"UninstallString", nullptr, nullptr, reinterpret_cast<BYTE*>(command), &size);
        RegCloseKey(opened);
        EXPECT_EQ(std::wstring(command).rfind(L"\"" + kept_program_path(elevated) + L"\" --uninstall", 0), 0u)
            << wide_to_utf8(command);
        EXPECT_FALSE(tests::exists(unity + L"\\KelvaneBackups\\Kelvane.exe"));
        EXPECT_TRUE(remove_apps_entry(unity));
        EXPECT_FALSE(has_entry(HKEY_LOCAL_MACHINE) || has_entry(HKEY_CURRENT_USER));
    }
}
