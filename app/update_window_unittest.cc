/*
 * Runs UpdateWindow on the real desktop and inspects it through the platform's window functions. A
 * wait shorter than the delay shows nothing. With a delay of 0 the window is found by its class
 * and title, and its position, texts, icon and marquee bar are checked. Close answers whether the
 * window was ever shown.
 */
#include "app/update_window_win.h"

#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "test_support/child_process.h"

namespace app {
namespace {

HWND FindUpdateWindow() {
  return FindWindowW(kUpdateWindowClass, kUpdateWindowTitle);
}

HWND AwaitUpdateWindow(DWORD timeout_ms) {
  return test_support::AwaitShownWindow(kUpdateWindowClass, kUpdateWindowTitle,
                                        timeout_ms);
}

// The first child of `parent` of class `child_class`.
HWND FindChild(HWND parent, const wchar_t* child_class, const wchar_t* text) {
  return FindWindowExW(parent, nullptr, child_class, text);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// A wait that ends before the delay shows nothing.
TEST(UpdateWindowTest, AShortWaitShowsNothing) {
  // With an hour's delay, Close ends the wait long before the window could appear, so it answers
  // false.
  UpdateWindow window(60 * 60 * 1000);
  EXPECT_FALSE(window.Close());
  EXPECT_FALSE(FindUpdateWindow());
}

TEST(UpdateWindowTest, ShowsNameIconTextAndMarqueeUntilTheWaitEnds) {
  UpdateWindow window(0);
  const HWND shown = AwaitUpdateWindow(30000);
  ASSERT_TRUE(shown);

  // Centred on the screen.
  RECT frame = {};
  ASSERT_TRUE(GetWindowRect(shown, &frame));
  // When the window is centred, the sum of its opposite edges equals the screen's size; integer
  // halving of odd sizes allows one pixel of difference.
  EXPECT_LE(
      std::abs((frame.left + frame.right) - GetSystemMetrics(SM_CXSCREEN)), 1);
  EXPECT_LE(
      std::abs((frame.top + frame.bottom) - GetSystemMetrics(SM_CYSCREEN)), 1);

  EXPECT_TRUE(FindChild(shown, L"Static", L"Kelvo"));
  EXPECT_TRUE(FindChild(shown, L"Static", L"Updating\u2026"));
  // A null text matches any text, so this takes the first Static child, which is the icon control.
  const HWND icon = FindWindowExW(shown, nullptr, L"Static", nullptr);
  ASSERT_TRUE(icon);
  EXPECT_TRUE(SendMessageW(icon, STM_GETICON, 0, 0));
  const HWND bar = FindChild(shown, PROGRESS_CLASSW, nullptr);
  ASSERT_TRUE(bar) << "children: " << ClassOf(GetWindow(shown, GW_CHILD));
  EXPECT_TRUE(GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE);

  // The user cannot close it while the update runs.
  SendMessageW(shown, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(shown));

  EXPECT_TRUE(window.Close());
  EXPECT_FALSE(IsWindow(shown));
  EXPECT_FALSE(FindUpdateWindow());
  // Close answers again after the thread is gone, still with whether the window was shown.
  EXPECT_TRUE(window.Close());
}

}  // namespace
}  // namespace app
