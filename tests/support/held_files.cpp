#include "support/held_files.h"

#include <winternl.h>

#include <map>
#include <stdexcept>

#include "foundation/paths.h"
#include "files/retry.h"
#include "files/system_calls.h"
#include "support/test_context.h"

namespace kelvane::tests {

namespace {

struct Clock {
    unsigned long now = 0;
    std::vector<unsigned long> sleeps;
    std::multimap<unsigned long, std::function<void()>> due;
};
Clock simulated;

void simulated_sleep(unsigned long milliseconds)
{
    simulated.now += milliseconds;
    simulated.sleeps.push_back(milliseconds);
    while (!simulated.due.empty() && simulated.due.begin()->first <= simulated.now) {
        const std::function<void()> action = simulated.due.begin()->second;
        simulated.due.erase(simulated.due.begin());
        action();
    }
}

const WaitCalls simulated_waits{&simulated_sleep};

}  // namespace

FakeWaits::FakeWaits()
{
    simulated = Clock{};
    set_test_waits(&simulated_waits);
}

FakeWaits::~FakeWaits()
{
    set_test_waits(nullptr);
    simulated = Clock{};
}

void FakeWaits::at(unsigned long milliseconds, std::function<void()> action)
{
    simulated.due.emplace(milliseconds, std::move(action));
}

unsigned long FakeWaits::clock() const { return simulated.now; }

const std::vector<unsigned long>& FakeWaits::sleeps() const { return simulated.sleeps; }

HeldFile::HeldFile(const std::wstring& path, DWORD share) : calls_(&test_calls())
{
    const std::wstring name = L"\\??\\" + long_path(path).substr(4);
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = calls_->create_file(
        &handle_, FILE_GENERIC_READ | SYNCHRONIZE, &object, &io, nullptr, 0, share, FILE_OPEN,
        FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    if (!NT_SUCCESS(status)) throw std::runtime_error("cannot hold a test file");
}

HeldFile::~HeldFile() { release(); }

void HeldFile::release()
{
    if (handle_ != INVALID_HANDLE_VALUE) calls_->close_handle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace kelvane::tests
