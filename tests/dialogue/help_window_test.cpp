// "--help" of the real Kelvane.exe on the screen: the usage in a result window that is wide
// enough for its longest line, so that no line of it wraps.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "files/entries.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "support/test_context.h"
#include "frontend/command_line.h"
#include "window_driver.h"

using namespace kelvane;
using namespace kelvane::tests;

namespace {

// The width in pixels of the longest line of the text in the message font.
LONG widest_line(const std::wstring& text)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    LONG widest = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        SIZE size{};
        GetTextExtentPoint32W(screen, text.data() + start, static_cast<int>(end - start), &size);
        widest = std::max(widest, size.cx);
        start = end + 1;
    }
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return widest;
}

}  // namespace

TEST(HelpWindow, IsWideEnoughForItsLongestLine)
{
    const std::wstring exe = canonical_absolute_path(utf8_to_wide(KELVANE_BUILD_DIR "/Kelvane.exe"), tests::test_context());
    ProgramWindows program(exe, L"Kelvane.exe --help");
    program.set_screenshot_folder(KELVANE_BUILD_DIR "/tests/dialogue/screenshots/HelpWindow");
    const DialogWindow window = program.next("help");
    ASSERT_NE(window.window, nullptr);
    EXPECT_EQ(window.caption, L"Кельвейн");
    const LONG widest = widest_line(usage_text());
    // the control that shows the usage is at least as wide as its longest line
    const DialogControl* usage = nullptr;
    for (const DialogControl& control : window.controls)
        if (control.text == usage_text()) usage = &control;
    ASSERT_NE(usage, nullptr) << window.dump();
    RECT shown{};
    ASSERT_TRUE(GetWindowRect(usage->window, &shown));
    EXPECT_GE(shown.right - shown.left, widest) << window.dump();
    EXPECT_GT(window.width, widest);
    EXPECT_EQ(window.buttons(), std::vector<int>{IDOK}) << window.dump();
    program.press(window, IDOK);
    EXPECT_EQ(program.exit_code(), 0);
}
