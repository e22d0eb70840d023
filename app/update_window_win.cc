#include "app/update_window_win.h"

#include <commctrl.h>

namespace app {
namespace {

// Kelvo.exe's icon (app/kelvo.rc); programs without one show the
// platform's application icon.
constexpr WORD kIconId = 1;

// The client area and the places of the controls in it, in pixels.
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 112;
constexpr int kMargin = 20;
constexpr int kIconSize = 32;
constexpr int kTextLeft = kMargin + kIconSize + 16;
constexpr int kTextHeight = 20;
constexpr int kBarTop = 76;
constexpr int kBarHeight = 16;
constexpr UINT kMarqueeStepMs = 30;

constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// A GDI font, deleted with its holder.
class OwnedFont {
 public:
  explicit OwnedFont(HFONT font) : font_(font) {}
  OwnedFont(const OwnedFont&) = delete;
  OwnedFont& operator=(const OwnedFont&) = delete;
  ~OwnedFont() {
    if (font_)
      DeleteObject(font_);
  }
  HFONT get() const { return font_; }

 private:
  HFONT font_;
};

// The font of message boxes, in the given weight; null when the platform
// cannot tell it (the controls then keep their own).
HFONT CreateMessageFont(LONG weight) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics,
                             0)) {
    return nullptr;
  }
  metrics.lfMessageFont.lfWeight = weight;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The user cannot close the window: the update goes on whatever the window
// does, and the window goes when the update is done.
LRESULT CALLBACK WindowProcedure(HWND window,
                                 UINT message,
                                 WPARAM wparam,
                                 LPARAM lparam) {
  if (message == WM_CLOSE)
    return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

HICON LoadProductIcon(int size) {
  const HANDLE icon =
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconId),
                 IMAGE_ICON, size, size, LR_SHARED);
  if (icon)
    return static_cast<HICON>(icon);
  return static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512),
                                       IMAGE_ICON, size, size, LR_SHARED));
}

// Loads the common controls (the version the manifest binds) and
// registers the progress bar. The library stays loaded: the application
// that runs next in this process is likely to use it too.
void LoadProgressBar() {
  const HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (!controls)
    return;
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init = reinterpret_cast<InitFunction>(reinterpret_cast<void*>(
      GetProcAddress(controls, "InitCommonControlsEx")));
  if (!init)
    return;
  INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS};
  init(&classes);
}

bool RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_NOCLOSE;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadProductIcon(GetSystemMetrics(SM_CXICON));
  window_class.hIconSm = LoadProductIcon(GetSystemMetrics(SM_CXSMICON));
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kUpdateWindowClass;
  // A process that showed the window before has the class already.
  return RegisterClassExW(&window_class) ||
         GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND AddControl(HWND parent,
                const wchar_t* control_class,
                const wchar_t* text,
                DWORD style,
                int left,
                int top,
                int width,
                int height,
                HFONT font) {
  const HWND control = CreateWindowExW(
      0, control_class, text, WS_CHILD | WS_VISIBLE | style, left, top, width,
      height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (control && font)
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// Creates the window with its controls, centred on the screen, and shows
// it. Null when it cannot be created.
HWND CreateUpdateWindow(HFONT name_font, HFONT text_font) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  LoadProgressBar();
  if (!RegisterWindowClass(instance))
    return nullptr;
  RECT frame = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const HWND window =
      CreateWindowExW(0, kUpdateWindowClass, kUpdateWindowTitle, kStyle,
                      (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                      (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width,
                      height, nullptr, nullptr, instance, nullptr);
  if (!window)
    return nullptr;

  const HWND icon = AddControl(window, L"STATIC", nullptr, SS_ICON, kMargin,
                               kMargin, kIconSize, kIconSize, nullptr);
  SendMessageW(icon, STM_SETICON,
               reinterpret_cast<WPARAM>(LoadProductIcon(kIconSize)), 0);
  const int text_width = kClientWidth - kTextLeft - kMargin;
  AddControl(window, L"STATIC", kUpdateWindowTitle, SS_LEFT, kTextLeft,
             kMargin - 2, text_width, kTextHeight, name_font);
  AddControl(window, L"STATIC", kUpdateWindowText, SS_LEFT, kTextLeft,
             kMargin - 2 + kTextHeight + 2, text_width, kTextHeight, text_font);
  const HWND bar =
      AddControl(window, PROGRESS_CLASSW, nullptr, PBS_MARQUEE, kMargin,
                 kBarTop, kClientWidth - 2 * kMargin, kBarHeight, nullptr);
  SendMessageW(bar, PBM_SETMARQUEE, TRUE, kMarqueeStepMs);

  // Shown last, when it is whole: a window that is visible has all its
  // controls. Showing it normally also activates it.
  ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

}  // namespace

UpdateWindow::UpdateWindow(DWORD delay_ms)
    : delay_ms_(delay_ms), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  // Without the event or the thread there is no window, and the update goes
  // on as it would without one.
  if (done_.is_valid())
    base::PlatformThread::Create(0, this, &thread_);
}

UpdateWindow::~UpdateWindow() {
  Close();
}

bool UpdateWindow::Close() {
  if (thread_) {
    SetEvent(done_.get());
    base::PlatformThread::Join(thread_);
    thread_ = nullptr;
  }
  return shown_.load();
}

void UpdateWindow::RunThread() {
  if (WaitForSingleObject(done_.get(), delay_ms_) != WAIT_TIMEOUT)
    return;
  const OwnedFont name_font(CreateMessageFont(FW_BOLD));
  const OwnedFont text_font(CreateMessageFont(FW_NORMAL));
  const HWND window = CreateUpdateWindow(name_font.get(), text_font.get());
  if (!window)
    return;
  shown_.store(true);
  // The window's messages as they come, until the wait ends.
  const HANDLE done = done_.get();
  while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) ==
         WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  DestroyWindow(window);
}

}  // namespace app
