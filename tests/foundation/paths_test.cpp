#include <windows.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "files/entries.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/system_calls.h"
#include "foundation/text.h"
#include "support/test_support.h"

using namespace kelvane;
using kelvane::tests::TempFolder;

namespace {

// The refusal of a path by require_plain_path (with a folder set of its own), or by another query.
void plain_path(const std::wstring& path)
{
    Folders folders(tests::test_context());
    require_plain_path(folders, path);
}

std::string failure_of(const std::function<void(const std::wstring&)>& operation, const std::wstring& path)
{
    try {
        operation(path);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace

TEST(LongPath, Forms)
{
    EXPECT_EQ(long_path(L"C:\\Program Files/Unity\\Editor"), L"\\\\?\\C:\\Program Files\\Unity\\Editor");
    EXPECT_EQ(long_path(L"\\\\nas\\share\\u"), L"\\\\?\\UNC\\nas\\share\\u");
    EXPECT_EQ(long_path(L"\\\\?\\C:\\a/b"), L"\\\\?\\C:\\a\\b");
    EXPECT_EQ(long_path(L"data/file.txt"), L"data/file.txt");
}

TEST(RequirePlainPath, RefusesRelativePaths)
{
    for (const wchar_t* path : {L"data\\x.txt", L"C:file.txt", L"\\file.txt", L""})
        EXPECT_EQ(failure_of(plain_path, path), wide_to_utf8(messages::relative_path_refused)) << path;
}

TEST(RequirePlainPath, RefusesDirectoryLinkAnywhereOnThePath)
{
    TempFolder temp;
    tests::make_folder(temp / L"target\\b");
    tests::make_directory_link(temp / L"target", temp / L"a");
    const std::string expected =
        wide_to_utf8(messages::path_through_link + temp.path() + L"\\a");
    EXPECT_EQ(failure_of(plain_path, temp / L"a\\b\\c.txt"), expected);
    EXPECT_EQ(failure_of(plain_path, temp / L"a\\missing\\c.txt"), expected);
    EXPECT_EQ(failure_of(plain_path, long_path(temp / L"a\\b")), expected);
    EXPECT_EQ(failure_of(plain_path, temp / L"a"), expected);
}

TEST(RequirePlainPath, AcceptsMissingComponentsUnderPlainFolders)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    EXPECT_NO_THROW(require_plain_path(folders, temp / L"new\\x.txt"));
    EXPECT_NO_THROW(require_plain_path(folders, long_path(temp / L"new\\x.txt")));
    EXPECT_NO_THROW(require_plain_path(folders, L"C:\\"));
}

TEST(CanonicalAbsolutePath, NormalisesAndResolves)
{
    EXPECT_EQ(canonical_absolute_path(L"C:\\a\\.\\b\\..\\c", tests::test_context()), L"C:\\a\\c");
    EXPECT_EQ(canonical_absolute_path(L"C:/a//b/", tests::test_context()), L"C:\\a\\b\\");
    TempFolder temp;
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(temp.path().c_str());
    const std::wstring resolved = canonical_absolute_path(L"name.txt", tests::test_context());
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(resolved, temp.path() + L"\\name.txt");
}

TEST(CanonicalAbsolutePath, RefusesLinks)
{
    TempFolder temp;
    tests::make_folder(temp / L"target");
    tests::make_directory_link(temp / L"target", temp / L"link");
    EXPECT_EQ(failure_of([](const std::wstring& p) { canonical_absolute_path(p, tests::test_context()); }, temp / L"link\\x"),
              wide_to_utf8(messages::path_through_link + temp.path() + L"\\link"));
}

TEST(CreateDirectories, CreatesChainAndAcceptsExisting)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    create_folders(folders, temp / L"a\\б\\c");
    EXPECT_EQ(entry_kind(folders, temp / L"a\\б\\c"), EntryKind::directory);
    EXPECT_NO_THROW(create_folders(folders, temp / L"a\\б\\c"));
    tests::write_file(temp / L"file", "x");
    try {
        create_folders(folders, temp / L"file\\sub");
        FAIL() << "created a folder below a file";
    } catch (const OperationError& failure) {
        EXPECT_EQ(error_text(failure), messages::windows_file_system_error + std::wstring(L"183) ") + (temp / L"file\\sub") + L" ");
    }
}

TEST(EntryKind, TellsKindsAndRefusesLinks)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    tests::write_file(temp / L"f.txt", "x");
    tests::make_folder(temp / L"d");
    tests::make_directory_link(temp / L"d", temp / L"link");
    EXPECT_EQ(entry_kind(folders, temp / L"f.txt"), EntryKind::regular_file);
    EXPECT_EQ(entry_kind(folders, temp / L"d"), EntryKind::directory);
    for (const std::wstring& through_link : {temp / L"link", temp / L"link\\below"})
        EXPECT_EQ(tests::failure_text([&] { entry_kind(folders, through_link); }), messages::path_through_link + (temp / L"link"));
    EXPECT_EQ(entry_kind(folders, temp / L"missing"), EntryKind::missing);
    EXPECT_EQ(entry_kind(folders, temp / L"missing\\deeper"), EntryKind::missing);
    EXPECT_EQ(entry_kind(folders, temp / L"f.txt\\below"), EntryKind::missing);
}

TEST(PathParts, ParentLastAppend)
{
    EXPECT_EQ(parent_path(L"C:\\a\\b"), L"C:\\a");
    EXPECT_EQ(parent_path(L"C:\\a\\b\\"), L"C:\\a");
    EXPECT_EQ(parent_path(L"C:\\a"), L"C:\\");
    EXPECT_EQ(parent_path(L"\\\\?\\C:\\a\\b"), L"\\\\?\\C:\\a");
    // at the root of a drive or a share the long form keeps the root's separator
    EXPECT_EQ(parent_path(L"\\\\?\\K:\\Editor"), L"\\\\?\\K:\\");
    EXPECT_EQ(parent_path(L"\\\\?\\UNC\\nas\\share\\Editor"), L"\\\\?\\UNC\\nas\\share\\");
    EXPECT_EQ(parent_path(L"\\\\?\\UNC\\nas\\share\\u\\Editor"), L"\\\\?\\UNC\\nas\\share\\u");
    EXPECT_EQ(last_component(L"C:\\a\\b\\"), L"b");
    EXPECT_EQ(append_path(L"C:\\", L"x"), L"C:\\x");
    EXPECT_EQ(append_path(L"C:\\a", L"x"), L"C:\\a\\x");
}

// Windows shows a junction or a symbolic link by the attribute of the handle opened without
// following it; Wine follows it and shows a plain folder. A table that shows the attribute, as
// Windows would, makes the check by attribute refuse the folder on its own.
TEST(LinkChecks, AFolderShownAsReparsePointIsRefused)
{
    TempFolder temp;
    tests::write_file(temp / L"junction\\inside.txt", "x");
    FileSystemCalls calls = tests::test_calls();
    calls.get_file_information = [](HANDLE handle, FILE_INFO_BY_HANDLE_CLASS type, LPVOID data, DWORD size) {
        if (!real_file_system_calls().get_file_information(handle, type, data, size)) return FALSE;
        wchar_t path[MAX_PATH];
        const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH, 0);
        const std::wstring name(path, length);
        if (type == FileBasicInfo && name.size() >= 9 && name.compare(name.size() - 9, 9, L"\\junction") == 0)
            static_cast<FILE_BASIC_INFO*>(data)->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        return TRUE;
    };
    const OperationContext context = tests::context_with(calls);
    Folders folders(context);
    const std::wstring through_folder = tests::failure_text([&] { entry_kind(folders, temp / L"junction\\inside.txt"); });
    const std::wstring the_folder = tests::failure_text([&] { require_plain_path(folders, temp / L"junction"); });
    EXPECT_EQ(through_folder, messages::path_through_link + (temp / L"junction"));
    EXPECT_EQ(the_folder, messages::path_through_link + (temp / L"junction"));
}

// Default Windows resolves no plain path of MAX_PATH characters or more (the emulated rule of this
// test program refuses it too): such a path is made canonical without that call.
TEST(CanonicalAbsolutePath, PathsBeyondMaxPath)
{
    TempFolder temp;
    const std::wstring deep = temp / (std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b'));
    EXPECT_EQ(canonical_absolute_path(deep + L"\\.\\c\\..\\d", tests::test_context()), deep + L"\\d");
    EXPECT_EQ(canonical_absolute_path(long_path(deep) + L"\\c\\..\\d", tests::test_context()), long_path(deep) + L"\\d");
    // a relative path that long is taken relative to the current folder
    wchar_t current[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, current);
    const std::wstring relative = std::wstring(200, L'x') + L"\\..\\" + std::wstring(100, L'y');
    EXPECT_EQ(canonical_absolute_path(relative, tests::test_context()), append_path(std::wstring(current, length), std::wstring(100, L'y')));
}
