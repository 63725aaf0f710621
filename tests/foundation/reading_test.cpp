#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/reading.h"
#include "foundation/text.h"
#include "support/test_support.h"

using namespace kelvane;
using kelvane::tests::TempFolder;

namespace {

const char empty_sha256[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string read_failure(const std::wstring& path)
{
    Folders folders(tests::test_context());
    try {
        read_file_bytes(folders, path);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

void make_sized_file(const std::wstring& path, LONGLONG size)
{
    HANDLE file = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER position{};
    position.QuadPart = size;
    SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

}  // namespace

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(sha256_hex(Bytes{}), empty_sha256);
    EXPECT_EQ(sha256_hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ReadFileBytes, ReadsWholeFilesUpToTheLimit)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    tests::write_file(temp / L"empty", "");
    EXPECT_TRUE(read_file_bytes(folders, temp / L"empty").empty());
    tests::write_file(temp / L"text", "a\r\nб");
    EXPECT_EQ(tests::to_string(read_file_bytes(folders, temp / L"text")), "a\r\nб");

    make_sized_file(temp / L"limit", 67108864);
    EXPECT_EQ(read_file_bytes(folders, temp / L"limit").size(), 67108864u);
    make_sized_file(temp / L"over", 67108865);
    EXPECT_EQ(read_failure(temp / L"over"), wide_to_utf8(messages::file_too_large + display_path(long_path(temp / L"over"))));
}

TEST(ReadFileBytes, RefusalsNameTheLongForm)
{
    TempFolder temp;
    EXPECT_EQ(read_failure(temp / L"missing"), wide_to_utf8(messages::cannot_read + display_path(long_path(temp / L"missing"))));
    tests::make_folder(temp / L"folder");
    EXPECT_EQ(read_failure(temp / L"folder"), wide_to_utf8(messages::cannot_read + display_path(long_path(temp / L"folder"))));
    tests::write_file(temp / L"target\\f.txt", "x");
    tests::make_directory_link(temp / L"target", temp / L"link");
    EXPECT_EQ(read_failure(temp / L"link\\f.txt"),
              wide_to_utf8(messages::path_through_link + temp.path() + L"\\link"));
    EXPECT_EQ(read_failure(L"relative.txt"), wide_to_utf8(messages::relative_path_refused));
}
