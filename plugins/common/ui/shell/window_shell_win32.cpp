// The window shell on Windows: a WS_CHILD window in the host's parent window with a WGL
// OpenGL context, a system timer for the frame tick and its messages handed to ImGui's Win32
// backend; see window_shell.h.
#include <windows.h>

#include <imgui_impl_win32.h>

#include "common/ui/shell/imgui_frame.h"
#include "common/ui/shell/window_shell.h"

// Declared by the backend's header only behind a comment, so that it need not include windows.h.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

namespace common::ui {

// Windows windows share nothing that needs keeping.
WindowSystemHold::WindowSystemHold() noexcept = default;
WindowSystemHold::~WindowSystemHold() = default;

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr wchar_t kClassName[] = L"SarnetEditorWindow";

// The module's own handle (not the host's), so the window class belongs to this module.
HINSTANCE module_instance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&module_instance), &module);
  return module;
}

KeyRole role_of_key(WPARAM vk) {
  switch (vk) {
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_SPACE:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
      return KeyRole::kNavigation;
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
      return KeyRole::kModifier;
    default:
      return KeyRole::kOther;
  }
}

// The characters the navigation keys type.
KeyRole role_of_character(WPARAM ch) {
  return ch == L'\t' || ch == L' ' || ch == L'\r' || ch == 0x1b ? KeyRole::kNavigation : KeyRole::kOther;
}

class Win32Shell final : public WindowShell {
 public:
  Win32Shell(ShellClient& client, PixelSize size) : client_(client), size_(size) {}
  ~Win32Shell() override { close(); }

  bool open(HWND parent, float scale, std::string& error);

  PixelSize size() const override { return size_; }
  void resize(PixelSize size) override {
    if (size.width == 0 || size.height == 0) return;
    size_ = size;
    imgui_.schedule().resized();
    SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(size.width), static_cast<int>(size.height),
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  void tick() override {
    if (drawing_ || !started_) return;
    const DrawReason reason = imgui_.due(client_);
    if (reason != DrawReason::kNone) draw(nullptr, reason);
  }
  uint64_t frames_drawn() const override { return imgui_.schedule().frames(); }
  bool has_own_timer() const override { return true; }
  int event_fd() const override { return -1; }
  void dispatch_events() override {}
  bool read_frame(FrameImage& out) override { return draw(&out, DrawReason::kNone); }

  // Messages reach the object once it is complete; until then they get the defaults.
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

 private:
  // One frame drawn for `reason`; false when the window cannot draw.
  bool draw(FrameImage* readback, DrawReason reason);
  void close();
  void apply(KeyboardFocus::Step step);

  ShellClient& client_;
  PixelSize size_;
  HWND window_ = nullptr;
  HWND focus_before_ = nullptr;  // what had the keyboard focus when the editor took it
  HDC dc_ = nullptr;
  HGLRC gl_ = nullptr;
  ImGuiFrame imgui_;
  bool platform_ = false;  // the Win32 backend is running
  bool started_ = false;   // the renderer is running
  bool class_registered_ = false;
  bool drawing_ = false;
};

// Windows of every open editor share one class, registered by the first and removed by the
// last, so the module leaves nothing registered when it is unloaded.
int class_users = 0;

bool register_class() {
  if (class_users++ > 0) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC | CS_DBLCLKS;
  wc.lpfnWndProc = &Win32Shell::window_proc;
  wc.hInstance = module_instance();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kClassName;
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    --class_users;
    return false;
  }
  return true;
}

void unregister_class() {
  if (--class_users == 0) UnregisterClassW(kClassName, module_instance());
}

LRESULT CALLBACK Win32Shell::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_TIMER:
      if (wparam == kFrameTimer) self->tick();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      self->imgui_.schedule().exposed();
      return 0;
    }
    case WM_GETDLGCODE:
      // While the editor holds the focus every key is its own (Tab, Enter and Escape too);
      // otherwise a host's dialog keeps its keys.
      return self->imgui_.focus().held() ? DLGC_WANTALLKEYS : 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: {
      // A key the editor does not use goes on to the host's window, where its shortcuts run.
      const bool character = msg == WM_CHAR || msg == WM_SYSCHAR;
      if (!self->imgui_.focus().takes(character ? role_of_character(wparam) : role_of_key(wparam))) {
        return SendMessageW(GetParent(hwnd), msg, wparam, lparam);
      }
      break;
    }
    case WM_KILLFOCUS:
      self->imgui_.focus().lost();
      break;
    default:
      break;
  }
  if (self->platform_) {
    const ImGuiFrame::Current current(self->imgui_);
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wparam, lparam)) return 1;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

bool Win32Shell::open(HWND parent, float scale, std::string& error) {
  if (!IsWindow(parent)) {
    error = "the host's parent window does not exist";
    return false;
  }
  if (!register_class()) {
    error = "the editor's window class could not be registered";
    return false;
  }
  class_registered_ = true;
  window_ = CreateWindowExW(0, kClassName, L"Sarnet", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                            static_cast<int>(size_.width), static_cast<int>(size_.height), parent, nullptr,
                            module_instance(), nullptr);
  if (window_ == nullptr) {
    error = "the editor's window could not be created";
    return false;
  }
  dc_ = GetDC(window_);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = dc_ != nullptr ? ChoosePixelFormat(dc_, &pfd) : 0;
  if (format == 0 || !SetPixelFormat(dc_, format, &pfd)) {
    error = "no OpenGL pixel format for the editor's window";
    return false;
  }
  gl_ = wglCreateContext(dc_);
  if (gl_ == nullptr || !wglMakeCurrent(dc_, gl_)) {
    error = "no OpenGL context could be created";
    return false;
  }
  bool started = false;
  {
    const ImGuiFrame::Current current(imgui_);
    platform_ = ImGui_ImplWin32_Init(window_);
  }
  if (platform_)
    started = imgui_.start(client_, scale, error);
  else
    error = "the Win32 input backend could not start";
  wglMakeCurrent(nullptr, nullptr);
  if (!started) return false;
  started_ = true;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (SetTimer(window_, kFrameTimer, kFrameMillis, nullptr) == 0) {
    error = "the editor's frame timer could not be started";
    return false;
  }
  ShowWindow(window_, SW_SHOWNA);
  return true;
}

void Win32Shell::close() {
  if (window_ != nullptr) {
    KillTimer(window_, kFrameTimer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  }
  if (gl_ != nullptr && wglMakeCurrent(dc_, gl_)) {
    imgui_.stop();
    wglMakeCurrent(nullptr, nullptr);
  }
  if (platform_) {
    const ImGuiFrame::Current current(imgui_);
    ImGui_ImplWin32_Shutdown();
    platform_ = false;
  }
  if (gl_ != nullptr) wglDeleteContext(gl_);
  if (dc_ != nullptr) ReleaseDC(window_, dc_);
  if (window_ != nullptr) DestroyWindow(window_);
  if (class_registered_) unregister_class();
  gl_ = nullptr;
  dc_ = nullptr;
  window_ = nullptr;
  class_registered_ = false;
}

bool Win32Shell::draw(FrameImage* readback, DrawReason reason) {
  // A host may pump messages inside a frame (a modal loop); never nest frames.
  if (drawing_ || !started_) return false;
  drawing_ = true;
  bool drawn = false;
  KeyboardFocus::Step focus = KeyboardFocus::Step::kKeep;
  {
    const ImGuiFrame::Current current(imgui_);
    if (wglMakeCurrent(dc_, gl_)) {
      ImGui_ImplWin32_NewFrame();
      focus = imgui_.run(client_, size_, readback, reason).focus;
      SwapBuffers(dc_);
      wglMakeCurrent(nullptr, nullptr);
      drawn = true;
    }
  }
  // With no context current: the focus change runs this window's message handler at once.
  apply(focus);
  if (drawn) client_.after_frame();
  drawing_ = false;
  return drawn;
}

void Win32Shell::apply(KeyboardFocus::Step step) {
  if (step == KeyboardFocus::Step::kTake) {
    focus_before_ = GetFocus();
    SetFocus(window_);
  } else if (step == KeyboardFocus::Step::kGiveBack) {
    // Back to the window that had it; to the host's window when that one is gone or none had it.
    const bool before = focus_before_ != nullptr && focus_before_ != window_ && IsWindow(focus_before_);
    SetFocus(before ? focus_before_ : GetParent(window_));
  }
}

}  // namespace

// The window system is part of Windows itself.
const char* WindowShell::missing() noexcept { return nullptr; }

std::unique_ptr<WindowShell> WindowShell::open(uintptr_t parent, PixelSize size, float scale, ShellClient& client,
                                               std::string& error) {
  if (parent == 0) {
    error = "no parent window";
    return nullptr;
  }
  if (size.width == 0 || size.height == 0) {
    error = "the window has no area";
    return nullptr;
  }
  auto shell = std::make_unique<Win32Shell>(client, size);
  if (!shell->open(reinterpret_cast<HWND>(parent), scale, error)) return nullptr;
  return shell;
}

}  // namespace common::ui
