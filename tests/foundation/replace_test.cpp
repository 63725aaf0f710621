#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/digest.h"
#include "foundation/guid.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "files/retry.h"
#include "files/replace.h"
#include "files/system_calls.h"
#include "foundation/text.h"
#include "support/test_support.h"
#include "support/windows_rules.h"

using namespace kelvane;
using kelvane::tests::TempFolder;

namespace {

std::wstring replace_failure(const std::wstring& target, std::string_view content,
                             const OperationContext& context = tests::test_context())
{
    Folders folders(context);
    try {
        replace_file_verified(folders, target, content);
    } catch (const std::exception& failure) {
        return error_text(failure);
    }
    return L"";
}

}  // namespace

TEST(ReplaceFileVerified, CreatesFolderChainAndReplaces)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    const std::wstring target = temp / L"новая\\папка\\ru.po";
    replace_file_verified(folders, target, std::string_view("first"));
    EXPECT_EQ(tests::read_file(target), "first");
    replace_file_verified(folders, target, std::string_view(""));
    EXPECT_EQ(tests::read_file(target), "");
    replace_file_verified(folders, target, tests::to_bytes("a\r\n\xEF\xBB\xBF"));
    EXPECT_EQ(tests::read_file(target), "a\r\n\xEF\xBB\xBF");
    EXPECT_EQ(tests::list_tree(temp.path()), (std::vector<std::string>{"новая/", "новая/папка/", "новая/папка/ru.po"}));
}

// Another file as the content: written run by run (a file of several runs, an empty one), the
// target verified; a source that no longer has the digest it was read with before fails before the
// rename, with the given message and the source's path, and leaves the target and no temporary file.
TEST(ReplaceFileVerified, WritesAnotherFileInRunsAndRefusesASourceThatChanged)
{
    Folders folders;
    TempFolder temp;
    std::string long_content;
    for (int i = 0; long_content.size() < 3 * 65536 + 17; ++i) long_content += std::to_string(i) + ",";
    const std::wstring source = temp / L"source.bin";
    const std::wstring target = temp / L"цель\\target.bin";
    for (const std::string& content : {long_content, std::string(), std::string("one run")}) {
        tests::write_file(source, content);
        replace_file_verified(folders, target, FileSource{source, true, sha256_hex(content), messages::file_changed_while_saving});
        EXPECT_EQ(tests::read_file(target), content);
        replace_file_verified(folders, target, FileSource{source, false, {}, nullptr});
        EXPECT_EQ(tests::read_file(target), content);
    }
    tests::write_file(source, "changed");
    EXPECT_EQ(tests::failure_text([&] {
                  replace_file_verified(folders, target,
                                        FileSource{source, true, sha256_hex(std::string("one run")), messages::file_changed_while_saving});
              }),
              messages::file_changed_while_saving + source);
    EXPECT_EQ(tests::read_file(target), "one run");
    EXPECT_EQ(tests::list_tree(temp.path()), (std::vector<std::string>{"source.bin", "цель/", "цель/target.bin"}));
}

// Every step up to and including the rename: the target keeps its bytes, no temporary file stays.
TEST(ReplaceFileVerified, FailedStepLeavesTargetAndNoTemporaryFile)
{
    struct Case {
        tests::ChangeCall failing_call;  // on the temporary file
        const wchar_t* message;
    };
    const Case cases[] = {
        {tests::ChangeCall::create_file, messages::no_write_access},
        {tests::ChangeCall::write_file, messages::write_error},
        {tests::ChangeCall::flush, messages::write_error},
        {tests::ChangeCall::move, messages::replace_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tests::change_call_name(c.failing_call));
        TempFolder temp;
        const std::wstring target = temp / L"ru.po";
        tests::write_file(target, "old");
        {
            tests::FaultInjection faults;
            faults.fail({c.failing_call, L"\\ru.po.new-"});
            EXPECT_EQ(replace_failure(target, "new"), c.message + target);
        }
        EXPECT_EQ(tests::read_file(target), "old");
        EXPECT_EQ(tests::list_tree(temp.path()), std::vector<std::string>{"ru.po"});
    }
}

// The deletion of the temporary file through the handle that wrote it fails as well (a scanner that
// holds it for a moment, a folder handle that Windows resolves anew): the failed write removes it by
// its name all the same, and no ".new-" file stays beside the target.
TEST(ReplaceFileVerified, TemporaryFileGoesAlsoWhenItsFirstDeletionFails)
{
    for (const tests::ChangeCall failing_call : {tests::ChangeCall::write_file, tests::ChangeCall::move}) {
        SCOPED_TRACE(tests::change_call_name(failing_call));
        TempFolder temp;
        const std::wstring target = temp / L"KelvaneMenuFix.cs";
        tests::write_file(target, "old");
        {
            tests::FaultInjection faults;
            faults.fail({failing_call, L"\\KelvaneMenuFix.cs.new-"});
            faults.fail({tests::ChangeCall::delete_file, L"\\KelvaneMenuFix.cs.new-"});
            EXPECT_NE(replace_failure(target, "new"), L"");
        }
        EXPECT_EQ(tests::read_file(target), "old");
        EXPECT_EQ(tests::list_tree(temp.path()), std::vector<std::string>{"KelvaneMenuFix.cs"});
    }
}

TEST(ReplaceFileVerified, TargetHeldOpenFailsAtRename)
{
    TempFolder temp;
    const std::wstring target = temp / L"ru.po";
    tests::write_file(target, "old");
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(replace_failure(target, "new"),
              messages::replace_failed + display_path(long_path(target)) + held_file_advice(ERROR_ACCESS_DENIED));
    CloseHandle(held);
    EXPECT_EQ(tests::read_file(target), "old");
    EXPECT_EQ(tests::list_tree(temp.path()), std::vector<std::string>{"ru.po"});
}

// The temporary file is held without sharing until it is renamed, so nobody can change it in
// between; what lands is still read back: a write that put other bytes fails the verification.
TEST(ReplaceFileVerified, OtherBytesLandedFailVerificationAndStay)
{
    TempFolder temp;
    const std::wstring target = temp / L"ru.po";
    tests::write_file(target, "old");
    FileSystemCalls calls = tests::test_calls();
    calls.write_file = [](HANDLE file, LPCVOID, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
        const std::string other(size, 'x');
        return real_file_system_calls().write_file(file, other.data(), size, written, overlapped);
    };
    const std::wstring message = replace_failure(target, "new", tests::context_with(calls));
    EXPECT_EQ(message, messages::digest_mismatch + display_path(long_path(target)));
    EXPECT_EQ(tests::read_file(target), "xxx");
}

TEST(ReplaceFileVerified, RefusesTargetThroughLinkBeforeCreatingAnything)
{
    TempFolder temp;
    tests::make_folder(temp / L"real");
    tests::make_directory_link(temp / L"real", temp / L"link");
    EXPECT_EQ(replace_failure(temp / L"link\\sub\\ru.po", "x"),
              messages::path_through_link + temp.path() + L"\\link");
    EXPECT_TRUE(tests::list_tree(temp / L"real").empty());
}

TEST(ReplaceFileVerified, ParentThatIsAFileFailsCreatingFolders)
{
    TempFolder temp;
    tests::write_file(temp / L"file", "x");
    const std::wstring text = replace_failure(temp / L"file\\ru.po", "x");
    EXPECT_EQ(text.rfind(messages::windows_file_system_error, 0), 0u) << text;
    EXPECT_EQ(tests::read_file(temp / L"file"), "x");
}

TEST(NewGuidText, RegistryForm)
{
    const std::wstring a = new_guid_text(L"x");
    EXPECT_EQ(a.size(), 38u);
    EXPECT_EQ(a.front(), L'{');
    EXPECT_EQ(a.back(), L'}');
    EXPECT_NE(a, new_guid_text(L"x"));
}

TEST(NewGuidText, SystemGeneratorGivesVersionFourGuids)
{
    const std::wstring a = new_guid_text(messages::temporary_file_failed);
    const std::wstring b = new_guid_text(messages::temporary_file_failed);
    for (const std::wstring& text : {a, b}) {
        EXPECT_TRUE(is_guid_text(text)) << text;
        EXPECT_EQ(text[15], L'4') << text;
        EXPECT_NE(std::wstring(L"89AB").find(text[20]), std::wstring::npos) << text;
    }
    EXPECT_NE(a, b);
}

namespace {

template <unsigned char first, unsigned char step>
bool counting_bytes(void* buffer, unsigned long size)
{
    for (unsigned long i = 0; i < size; ++i) static_cast<unsigned char*>(buffer)[i] = static_cast<unsigned char>(first + step * i);
    return true;
}

bool no_random_bytes(void*, unsigned long) { return false; }

}  // namespace

TEST(NewGuidText, BytesInOrderWithVersionAndVariantBits)
{
    const struct {
        RandomBytes random;
        const wchar_t* text;
    } cases[] = {
        {counting_bytes<0x00, 0>, L"{00000000-0000-4000-8000-000000000000}"},
        {counting_bytes<0xFF, 0>, L"{FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF}"},
        {counting_bytes<0x00, 1>, L"{00010203-0405-4607-8809-0A0B0C0D0E0F}"},
        {counting_bytes<0xF0, 1>, L"{F0F1F2F3-F4F5-46F7-B8F9-FAFBFCFDFEFF}"},
    };
    for (const auto& c : cases) EXPECT_EQ(new_guid_text(L"x", c.random), c.text);
}

TEST(NewGuidText, FailureOfTheGeneratorThrowsTheCallersMessage)
{
    for (const wchar_t* message : {messages::temporary_file_failed, messages::backup_name_failed})
        EXPECT_EQ(tests::failure_text([&] { new_guid_text(message, no_random_bytes); }), message);
}

TEST(RemoveInterruptedWrites, DeletesOnlyTemporaryFilesOfThatTarget)
{
    Folders folders(tests::test_context());
    TempFolder temp;
    const std::wstring target = temp / L"ru.po";
    const std::wstring guid = L"{0123ABCD-4567-89EF-0123-456789ABCDEF}";
    tests::write_file(target, "old");
    tests::write_file(target + L".new-" + guid, "");
    tests::write_file(target + L".new-" + new_guid_text(L"x"), "new");
    // look-alikes that no verified write of this target makes
    tests::write_file(target + L".new-{abcdef01-4567-89ef-0123-456789abcdef}", "lower");
    tests::write_file(target + L".new-" + guid + L".txt", "longer");
    tests::write_file(target + L".new-mine", "user");
    tests::write_file(temp / (L"other.po.new-" + guid), "other target");
    tests::make_folder(target + L".new-{11111111-2222-3333-4444-555555555555}");
    remove_interrupted_writes(folders, target);
    EXPECT_EQ(tests::list_tree(temp.path()),
              (std::vector<std::string>{"other.po.new-{0123ABCD-4567-89EF-0123-456789ABCDEF}", "ru.po",
                                        "ru.po.new-mine", "ru.po.new-{0123ABCD-4567-89EF-0123-456789ABCDEF}.txt",
                                        "ru.po.new-{11111111-2222-3333-4444-555555555555}/",
                                        "ru.po.new-{abcdef01-4567-89ef-0123-456789abcdef}"}));
    EXPECT_EQ(tests::read_file(target), "old");
    EXPECT_NO_THROW(remove_interrupted_writes(folders, temp / L"missing\\ru.po"));
}

// A replaced file keeps its read-only, hidden and system bits. Windows replaces no read-only file
// (the emulated rule refuses it too): the bit comes off just before the rename, onto the new file after.
TEST(ReplaceFileVerified, KeepsTheReadOnlyHiddenAndSystemBitsOfTheTarget)
{
    Folders folders(tests::test_context());
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const DWORD attributes : {DWORD{0}, DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN},
                                   DWORD{FILE_ATTRIBUTE_SYSTEM}, kept}) {
        SCOPED_TRACE(attributes);
        TempFolder temp;
        const std::wstring target = temp / L"ru.po";
        tests::write_file(target, "old");
        ASSERT_TRUE(SetFileAttributesW(long_path(target).c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes));
        const std::size_t refused = tests::WindowsRules::refusals().read_only_replaces;
        replace_file_verified(folders, target, std::string_view("new"));
        EXPECT_EQ(tests::read_file(target), "new");
        EXPECT_EQ(GetFileAttributesW(long_path(target).c_str()) & kept, attributes);
        EXPECT_EQ(tests::WindowsRules::refusals().read_only_replaces, refused);
        EXPECT_EQ(tests::list_tree(temp.path()), std::vector<std::string>{"ru.po"});
    }
}

TEST(ReplaceFileVerified, FailedRenameOverAReadOnlyTargetLeavesItReadOnly)
{
    TempFolder temp;
    const std::wstring target = temp / L"ru.po";
    tests::write_file(target, "old");
    ASSERT_TRUE(SetFileAttributesW(long_path(target).c_str(), FILE_ATTRIBUTE_READONLY));
    {
        tests::FaultInjection faults;
        faults.fail({tests::ChangeCall::move, L"\\ru.po.new-"});
        EXPECT_EQ(replace_failure(target, "new"), messages::replace_failed + display_path(long_path(target)));
    }
    EXPECT_EQ(tests::read_file(target), "old");
    EXPECT_EQ(GetFileAttributesW(long_path(target).c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(tests::list_tree(temp.path()), std::vector<std::string>{"ru.po"});
}

// A read-only target that another program turned into a second name of a read-only file elsewhere
// (a hard link) is refused, whether that happened before the replace looked at the target or
// between that look and the write: the file elsewhere keeps its bytes and its read-only bit (the
// bit belongs to every name of a file), and no temporary file stays.
TEST(ReplaceFileVerified, HardLinkedTargetIsRefusedAndTheLinkedFileKeepsItsAttributes)
{
    for (const bool between_check_and_write : {false, true}) {
        SCOPED_TRACE(between_check_and_write ? "between the check and the write" : "before the replace");
        TempFolder temp;
        const std::wstring target = temp / L"Localization\\ru.po";
        const std::wstring outside = temp / L"outside.txt";
        tests::write_file(target, "old");
        tests::write_file(outside, "outside");
        ASSERT_TRUE(SetFileAttributesW(long_path(target).c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(SetFileAttributesW(long_path(outside).c_str(), FILE_ATTRIBUTE_READONLY));
        const auto plant_link = [&] {
            SetFileAttributesW(long_path(target).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(long_path(target).c_str());
            tests::make_hard_link(outside, target);
        };
        {
            tests::FaultInjection faults;
            if (between_check_and_write)
                faults.before({tests::ChangeCall::create_file, L"\\ru.po.new-"}, plant_link);
            else
                plant_link();
            EXPECT_EQ(replace_failure(target, "new"), messages::hard_linked_file + display_path(long_path(target)));
            // nothing but the temporary file was made, and it is gone again
            for (const tests::RecordedChange& change : faults.recorded())
                EXPECT_NE(change.path.find(L"\\ru.po.new-"), std::wstring::npos) << tests::change_call_name(change.call);
        }
        EXPECT_EQ(tests::read_file(outside), "outside");
        EXPECT_EQ(GetFileAttributesW(long_path(outside).c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
        EXPECT_EQ(tests::list_tree(temp.path()),
                  (std::vector<std::string>{"Localization/", "Localization/ru.po", "outside.txt"}));
        SetFileAttributesW(long_path(outside).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}
