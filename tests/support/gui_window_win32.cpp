// The test host's window on Windows: a top-level window whose messages the loop dispatches,
// which also runs the editor's own timer.
#include <windows.h>

#include <array>
#include <chrono>

#include "support/gui_window.h"

namespace test {
namespace {

constexpr wchar_t kClass[] = L"SarnetTestHostWindow";

WPARAM virtual_key(Key key) {
  switch (key) {
    case Key::kSpace:
      return VK_SPACE;
    case Key::kDigit0:
      return '0';
    case Key::kDigit9:
      return '9';
    case Key::kReturn:
      return VK_RETURN;
    case Key::kEscape:
      return VK_ESCAPE;
  }
  return 0;
}

// The character a keyboard sends after the key, 0 for none.
wchar_t character(Key key) {
  switch (key) {
    case Key::kSpace:
      return L' ';
    case Key::kDigit0:
      return L'0';
    case Key::kDigit9:
      return L'9';
    case Key::kReturn:
      return L'\r';
    case Key::kEscape:
      return 0x1b;
  }
  return 0;
}

constexpr std::array kKeys{Key::kSpace, Key::kDigit0, Key::kDigit9, Key::kReturn, Key::kEscape};

// Key presses the host's windows received, by key (the test host has one window at a time
// taking keys; each window counts its own through its user data).
LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_KEYDOWN) {
    auto* presses = reinterpret_cast<std::array<int, kKeys.size()>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    for (const Key k : kKeys) {
      if (presses != nullptr && virtual_key(k) == wparam) ++(*presses)[static_cast<size_t>(k)];
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class Win32HostWindow final : public HostWindow {
 public:
  ~Win32HostWindow() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  bool open(uint32_t width, uint32_t height, std::string& error) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = host_proc;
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
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&presses_));
    ShowWindow(window_, SW_SHOW);
    SetFocus(window_);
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

  void press_key(Key key) override {
    HWND target = GetFocus();
    if (target == nullptr) target = window_;
    const WPARAM vk = virtual_key(key);
    SendMessageW(target, WM_KEYDOWN, vk, 1);
    if (const wchar_t ch = character(key); ch != 0) SendMessageW(target, WM_CHAR, ch, 1);
    SendMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
  }

  int key_presses(Key key) override { return presses_[static_cast<size_t>(key)]; }

  FocusHolder focus() override {
    const HWND f = GetFocus();
    if (f == window_) return FocusHolder::kHost;
    return f != nullptr && f == child() ? FocusHolder::kEditor : FocusHolder::kElsewhere;
  }

  void give_editor_focus() override { SetFocus(child()); }
  void place_pointer(int, int) override {}

 private:
  HWND child() const { return GetWindow(window_, GW_CHILD); }

  HWND window_ = nullptr;
  std::array<int, kKeys.size()> presses_{};
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::open(uint32_t width, uint32_t height, std::string& error) {
  auto w = std::make_unique<Win32HostWindow>();
  if (!w->open(width, height, error)) return nullptr;
  return w;
}

}  // namespace test
