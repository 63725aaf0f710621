// The calls an operation makes on files go through the context it was given, down to the close of
// each handle it opened.
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <atomic>

#include "files/folders.h"
#include "files/reading.h"
#include "files/replace.h"
#include "files/system_calls.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

// The handles opened and closed through the counting table below.
std::atomic<int> opened{0};
std::atomic<int> closed{0};

NTSTATUS NTAPI counted_create_file(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                                   PLARGE_INTEGER size, ULONG attributes, ULONG share, ULONG disposition,
                                   ULONG options, PVOID ea, ULONG ea_length)
{
    const NTSTATUS status = tests::test_calls().create_file(handle, access, object, io, size, attributes, share,
                                                            disposition, options, ea, ea_length);
    if (NT_SUCCESS(status)) ++opened;
    return status;
}

BOOL WINAPI counted_close(HANDLE handle)
{
    ++closed;
    return tests::test_calls().close_handle(handle);
}

}  // namespace

// Every handle that an operation's steps open through the calls of its context is closed through
// them too, also a written file's, which closes on the work pool; the steps of work given the
// quiet context at the same time reach none of those calls.
TEST(OperationContexts, EveryHandleClosesThroughTheCallsOfTheContextThatOpenedIt)
{
    tests::TempFolder temp;
    tests::write_file(temp / L"a\\b.txt", "b");
    FileSystemCalls counting = tests::test_calls();
    counting.create_file = &counted_create_file;
    counting.close_handle = &counted_close;
    opened = 0;
    closed = 0;
    {
        const OperationContext context = tests::context_with(counting);
        Folders folders(context, {temp / L"a"});
        EXPECT_EQ(tests::to_string(read_file_bytes(folders, temp / L"a\\b.txt")), "b");
        replace_file_verified(folders, temp / L"a\\c.txt", std::string_view("c"));
        const int opened_by_the_operation = opened;
        EXPECT_GT(opened_by_the_operation, 0);
        {
            Folders quiet(quiet_context());
            EXPECT_EQ(tests::to_string(read_file_bytes(quiet, temp / L"a\\c.txt")), "c");
            replace_file_verified(quiet, temp / L"a\\d.txt", std::string_view("d"));
        }
        EXPECT_EQ(opened, opened_by_the_operation);
    }
    EXPECT_EQ(closed, opened);
    EXPECT_EQ(tests::read_file(temp / L"a\\d.txt"), "d");
}
