#ifndef APP_UPDATE_WINDOW_WIN_H_
#define APP_UPDATE_WINDOW_WIN_H_

#include <windows.h>

#include <atomic>

#include "base/core/platform_thread.h"
#include "base/core/scoped_handle_win.h"

// The window that tells the user an update is running: the product's name
// and icon, "Updating…" and a marquee progress bar, centred on the screen.
//
// The launcher's main thread is busy waiting for the update program, so the
// window lives on a thread of its own, which shows it only once the wait has
// lasted `delay_ms` (an update that ends sooner shows nothing) and pumps its
// messages until the wait ends. A second start of Kelvo.exe finds it by its
// class and title, as it would find the main window, and brings it to the
// front. The common controls are loaded only when the window is shown, so a
// start without a long update never loads them.

namespace app {

inline constexpr wchar_t kUpdateWindowClass[] = L"Kelvo_UpdateWindow";
inline constexpr wchar_t kUpdateWindowTitle[] = L"Kelvo";
inline constexpr wchar_t kUpdateWindowText[] = L"Updating\u2026";
inline constexpr DWORD kUpdateWindowDelayMs = 1000;

// Created by the thread that waits, when the wait begins; that thread
// destroys it (or calls Close) when the wait ends. Not copyable.
class UpdateWindow : private base::PlatformThread::Body {
 public:
  explicit UpdateWindow(DWORD delay_ms = kUpdateWindowDelayMs);
  UpdateWindow(const UpdateWindow&) = delete;
  UpdateWindow& operator=(const UpdateWindow&) = delete;
  ~UpdateWindow() override;

  // Ends the wait: the window, if it was shown, is destroyed before this
  // returns. Answers whether it was shown. Later calls answer the same.
  bool Close();

 private:
  void RunThread() override;

  const DWORD delay_ms_;
  base::OwnedHandle done_;  // Set when the wait ends (manual reset).
  base::ThreadHandle thread_ = nullptr;
  std::atomic<bool> shown_{false};
};

}  // namespace app

#endif  // APP_UPDATE_WINDOW_WIN_H_
