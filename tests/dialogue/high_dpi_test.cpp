// The real Kelvane.exe on a display of 144 dots per inch (150 %), in a prefix of its own: the
// first box is laid out for that density (its icon, its font, its buttons), not drawn at 96 and
// enlarged. The screenshot lands in <build>/tests/dialogue/screenshots/HighDpi.
#include <windows.h>

#include <gtest/gtest.h>

#include "dialogue_texts.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "support/test_support.h"
#include "window_driver.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

constexpr UINT high_dpi = 144;

SIZE size_of(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

TEST(HighDpi, FirstBoxIsLaidOutForTheDisplay)
{
    // The driver reads real pixels, whatever Wine would do for a program that is not DPI aware.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ASSERT_EQ(GetDpiForSystem(), high_dpi) << "the prefix of this test is not at 144 dots per inch";
    const std::string shots = KELVANE_SCREENSHOT_DIR "/HighDpi";
    make_folder(canonical_absolute_path(utf8_to_wide(shots)));
    ProgramWindows program(canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe")), L"Kelvane.exe");
    program.set_screenshot_folder(shots);
    const DialogWindow box = program.next("first");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.caption, L"Кельвейн");
    EXPECT_EQ(box.static_texts(), std::vector<std::wstring>{first_question}) << box.dump();
    EXPECT_EQ(GetDpiForWindow(box.window), high_dpi);
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(box.window)),
              DPI_AWARENESS_PER_MONITOR_AWARE);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, high_dpi));
    const LONG line = std::abs(metrics.lfMessageFont.lfHeight);
    bool icon_seen = false;
    for (const DialogControl& control : box.controls) {
        const SIZE size = size_of(control.window);
        if (_wcsicmp(control.class_name.c_str(), L"Static") == 0 && (control.style & SS_TYPEMASK) == SS_ICON) {
            // the question icon at its 144 DPI size
            EXPECT_EQ(size.cx, GetSystemMetricsForDpi(SM_CXICON, high_dpi));
            EXPECT_EQ(size.cy, GetSystemMetricsForDpi(SM_CYICON, high_dpi));
            icon_seen = true;
        } else if (control.text == first_question) {
            // three lines of the message font for 144 DPI
            EXPECT_GE(size.cy, 3 * line) << box.dump();
        } else if (_wcsicmp(control.class_name.c_str(), L"Button") == 0) {
            EXPECT_GT(size.cy, line) << box.dump();
        }
    }
    EXPECT_TRUE(icon_seen) << box.dump();

    program.press(box, IDCANCEL);
    const DialogWindow instructions = program.next("instructions");
    ASSERT_NE(instructions.window, nullptr);
    program.press(instructions, IDOK);
    EXPECT_EQ(program.exit_code(), 0);
}
