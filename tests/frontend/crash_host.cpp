// A silent run that crashes: end_silently_on_crash with the report path of the first argument, then
// the crash the second one names - "fault" (an access violation in a worker thread) or "terminate"
// (an exception leaving a function that must not throw).
#include <string>
#include <thread>

#include "frontend/run.h"

namespace {

void must_not_throw() noexcept { throw std::wstring(L"x"); }

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) return 3;
    kelvane::end_silently_on_crash(argv[1]);
    const std::wstring crash = argv[2];
    if (crash == L"fault") {
        std::thread([] { *static_cast<volatile int*>(nullptr) = 1; }).join();
    } else if (crash == L"terminate") {
        must_not_throw();
    }
    return 0;
}
