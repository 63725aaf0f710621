// The wait for the elevated copy keeps this thread's messages flowing.
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "frontend/elevation.h"
#include "frontend/shell.h"

using namespace kelvane;

namespace {

HANDLE dispatched = nullptr;

LRESULT CALLBACK signal_on_app_message(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message != WM_APP) return DefWindowProcW(window, message, w, l);
    SetEvent(dispatched);
    return 0;
}

}  // namespace

// The handle is signalled only by a message that the wait itself has to dispatch: a wait that
// does not pump messages never returns.
TEST(WaitPumpingMessages, DispatchesThisThreadsMessagesWhileItWaits)
{
    const KernelObject event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    dispatched = event.get();
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = signal_on_app_message;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KelvaneWaitTest";
    ASSERT_NE(RegisterClassW(&window_class), 0);
    const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        window_class.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_APP, 0, 0);
    wait_pumping_messages(event.get());
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    DestroyWindow(window);
    UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}
