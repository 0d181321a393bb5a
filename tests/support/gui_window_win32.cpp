// The test host's window on Windows: a top-level window whose messages the loop dispatches,
// which also runs the editor's own timer.
#include <windows.h>

#include <chrono>

#include "support/gui_window.h"

namespace test {
namespace {

constexpr wchar_t kClass[] = L"SarnetTestHostWindow";

class Win32HostWindow final : public HostWindow {
 public:
  ~Win32HostWindow() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  bool open(uint32_t width, uint32_t height, std::string& error) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);  // already registered by an earlier window is fine
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    window_ = CreateWindowExW(0, kClass, L"Sarnet test host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
      error = "the host window could not be created";
      return false;
    }
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    return true;
  }

  clap_window_t clap_window() const override {
    clap_window_t w{};
    w.api = CLAP_WINDOW_API_WIN32;
    w.win32 = window_;
    return w;
  }

  void run(tools::clap_host::Host&, const clap_plugin_t*, int ms) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      // One message at a time: a timer whose frames take longer than its period would
      // otherwise keep the queue from ever running empty.
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      } else {
        Sleep(1);
      }
    }
  }

  int child_count() override {
    int n = 0;
    EnumChildWindows(
        window_,
        [](HWND, LPARAM p) {
          ++*reinterpret_cast<int*>(p);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&n));
    return n;
  }

  void pointer_move(int x, int y, bool left_down, bool shift) override {
    const WPARAM keys = (left_down ? MK_LBUTTON : 0) | (shift ? MK_SHIFT : 0);
    SendMessageW(child(), WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
  }

  void pointer_button(int x, int y, bool down, bool shift) override {
    const WPARAM keys = (down ? MK_LBUTTON : 0) | (shift ? MK_SHIFT : 0);
    SendMessageW(child(), down ? WM_LBUTTONDOWN : WM_LBUTTONUP, keys, MAKELPARAM(x, y));
  }

  bool capture(Image&) override { return false; }

 private:
  HWND child() const { return GetWindow(window_, GW_CHILD); }

  HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::open(uint32_t width, uint32_t height, std::string& error) {
  auto w = std::make_unique<Win32HostWindow>();
  if (!w->open(width, height, error)) return nullptr;
  return w;
}

}  // namespace test
