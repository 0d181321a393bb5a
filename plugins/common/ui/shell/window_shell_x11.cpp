// The window shell on X11: a child window of the host's window on the module's shared display
// connection (x11_display.h), a GLX context of its own, and input read from that connection and
// handed to ImGui. The host runs the frame tick (timer support) and watches the connection (fd
// support); see window_shell.h.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <GL/glx.h>

#include <cfloat>
#include <chrono>
#include <cstring>

#include "common/ui/shell/imgui_frame.h"
#include "common/ui/shell/window_shell.h"
#include "common/ui/shell/x11_display.h"
#include "common/ui/shell/x11_library.h"

namespace common::ui {
namespace {

// Maps the keys that ImGui uses for navigation, editing and shortcuts (select all, copy, paste,
// cut, undo). Only lower-case letters are listed because handle() looks up the symbol without
// Shift. Any other key gives ImGuiKey_None, yet its text still arrives as characters.
ImGuiKey key_of(KeySym sym) {
  switch (sym) {
    case XK_Left:
      return ImGuiKey_LeftArrow;
    case XK_Right:
      return ImGuiKey_RightArrow;
    case XK_Up:
      return ImGuiKey_UpArrow;
    case XK_Down:
      return ImGuiKey_DownArrow;
    case XK_Escape:
      return ImGuiKey_Escape;
    case XK_Return:
      return ImGuiKey_Enter;
    case XK_KP_Enter:
      return ImGuiKey_KeypadEnter;
    case XK_Tab:
      return ImGuiKey_Tab;
    case XK_BackSpace:
      return ImGuiKey_Backspace;
    case XK_Delete:
      return ImGuiKey_Delete;
    case XK_Home:
      return ImGuiKey_Home;
    case XK_End:
      return ImGuiKey_End;
    case XK_Page_Up:
      return ImGuiKey_PageUp;
    case XK_Page_Down:
      return ImGuiKey_PageDown;
    case XK_Shift_L:
      return ImGuiKey_LeftShift;
    case XK_Shift_R:
      return ImGuiKey_RightShift;
    case XK_Control_L:
      return ImGuiKey_LeftCtrl;
    case XK_Control_R:
      return ImGuiKey_RightCtrl;
    case XK_Alt_L:
      return ImGuiKey_LeftAlt;
    case XK_Alt_R:
      return ImGuiKey_RightAlt;
    case XK_a:
      return ImGuiKey_A;
    case XK_c:
      return ImGuiKey_C;
    case XK_v:
      return ImGuiKey_V;
    case XK_x:
      return ImGuiKey_X;
    case XK_z:
      return ImGuiKey_Z;
    default:
      return ImGuiKey_None;
  }
}

KeyRole role_of(KeySym sym) {
  switch (sym) {
    case XK_Tab:
    case XK_ISO_Left_Tab:
    case XK_Left:
    case XK_Right:
    case XK_Up:
    case XK_Down:
    case XK_space:
    case XK_Return:
    case XK_KP_Enter:
    case XK_Escape:
    case XK_Home:
    case XK_End:
    case XK_Page_Up:
    case XK_Page_Down:
      return KeyRole::kNavigation;
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
      return KeyRole::kModifier;
    default:
      return KeyRole::kOther;
  }
}

// Everything the window asks for but the keys, which it asks for only while it has the
// keyboard focus: otherwise a key pressed with the pointer over the editor goes on to the
// host's window, as if the editor were not there. With the focus it must ask for them, since
// the server hands a key no further up than the focus window; the ones it does not use it
// sends on to the host's window itself.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                            ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask;
constexpr long kKeyMask = KeyPressMask | KeyReleaseMask;

class X11Shell final : public WindowShell, private X11EventSink {
 public:
  X11Shell(ShellClient& client, PixelSize size) : client_(client), size_(size) {}
  ~X11Shell() override { close(); }

  bool open(Window parent, float scale, std::string& error);

  PixelSize size() const override { return size_; }
  void resize(PixelSize size) override {
    if (size.width == 0 || size.height == 0) return;
    size_ = size;
    imgui_.schedule().resized();
    const ErrorTrap trap(display_);
    x11().XResizeWindow(display_, window_, size.width, size.height);
  }
  void tick() override;
  uint64_t frames_drawn() const override { return imgui_.schedule().frames(); }
  bool has_own_timer() const override { return false; }
  int event_fd() const override { return ConnectionNumber(display_); }
  void dispatch_events() override { connection_->dispatch(); }
  bool read_frame(FrameImage& out) override {
    dispatch_events();
    return draw(&out, DrawReason::kNone);
  }

 private:
  // One frame drawn for `reason`; false when the window cannot draw.
  bool draw(FrameImage* readback, DrawReason reason);
  void handle(const XEvent& event) override;
  void close();
  void apply(KeyboardFocus::Step step);
  void listen_to_keys(bool on);
  void pass_to_host(XKeyEvent key);

  const WindowSystemHold hold_;  // keeps the connection while the window lives
  ShellClient& client_;
  PixelSize size_;
  X11Display* connection_ = nullptr;
  Display* display_ = nullptr;
  Window parent_ = 0;
  Window window_ = 0;
  Window focus_before_ = 0;  // what had the keyboard focus when the editor took it
  Colormap colormap_ = 0;
  GLXContext gl_ = nullptr;
  ImGuiFrame imgui_;
  // Set once the renderer runs; until then draw() refuses and close() has no renderer to stop.
  bool started_ = false;
  std::chrono::steady_clock::time_point last_frame_ = std::chrono::steady_clock::now();
};

bool X11Shell::open(Window parent, float scale, std::string& error) {
  connection_ = X11Display::get(error);
  if (connection_ == nullptr) return false;
  parent_ = parent;
  display_ = connection_->display();
  ErrorTrap trap(display_);
  XWindowAttributes parent_attributes;
  if (x11().XGetWindowAttributes(display_, parent, &parent_attributes) == 0 || trap.failed()) {
    error = "the host's parent window does not exist";
    return false;
  }
  GLXFBConfig config = nullptr;
  if (!connection_->config(x11().XScreenNumberOfScreen(parent_attributes.screen), config, error)) return false;
  XVisualInfo* visual = x11().glXGetVisualFromFBConfig(display_, config);
  if (visual == nullptr) {
    error = "the GLX configuration has no X visual";
    return false;
  }
  colormap_ = x11().XCreateColormap(display_, parent_attributes.root, visual->visual, AllocNone);
  XSetWindowAttributes wa{};
  wa.colormap = colormap_;
  wa.background_pixel = 0;
  wa.border_pixel = 0;
  wa.event_mask = kEventMask;
  window_ = x11().XCreateWindow(display_, parent, 0, 0, size_.width, size_.height, 0, visual->depth, InputOutput,
                                visual->visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &wa);
  x11().XFree(visual);
  if (trap.failed()) {
    error = "the editor's X window could not be created";
    return false;
  }
  connection_->route(window_, *this);
  gl_ = x11().glXCreateNewContext(display_, config, GLX_RGBA_TYPE, nullptr, True);
  if (gl_ == nullptr || trap.failed()) {
    error = "no GLX context could be created";
    return false;
  }
  if (!x11().glXMakeCurrent(display_, window_, gl_) || trap.failed()) {
    error = "the GLX context could not be made current";
    return false;
  }
  const bool started = imgui_.start(client_, scale, error);
  x11().glXMakeCurrent(display_, None, nullptr);
  if (!started) return false;
  started_ = true;
  x11().XMapWindow(display_, window_);
  if (trap.failed()) {
    error = "the editor's X window could not be shown";
    return false;
  }
  return true;
}

void X11Shell::close() {
  if (display_ == nullptr) return;
  {
    const ErrorTrap trap(display_);
    if (started_ && x11().glXMakeCurrent(display_, window_, gl_)) {
      imgui_.stop();
      x11().glXMakeCurrent(display_, None, nullptr);
    }
    if (gl_ != nullptr) x11().glXDestroyContext(display_, gl_);
    if (window_ != 0) {
      x11().XDestroyWindow(display_, window_);
      connection_->unroute(window_);
    }
    if (colormap_ != 0) x11().XFreeColormap(display_, colormap_);
  }
  display_ = nullptr;
}

// An event of this window, read by whichever window's entry dispatched the connection.
void X11Shell::handle(const XEvent& event) {
  const ImGuiFrame::Current current(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  const auto modifiers = [&io](unsigned state) {
    io.AddKeyEvent(ImGuiMod_Shift, (state & ShiftMask) != 0);
    io.AddKeyEvent(ImGuiMod_Ctrl, (state & ControlMask) != 0);
    io.AddKeyEvent(ImGuiMod_Alt, (state & Mod1Mask) != 0);
  };
  switch (event.type) {
    case MotionNotify:
      modifiers(event.xmotion.state);
      io.AddMousePosEvent(static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y));
      break;
    case ButtonPress:
    case ButtonRelease: {
      const bool down = event.type == ButtonPress;
      modifiers(event.xbutton.state);
      io.AddMousePosEvent(static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y));
      switch (event.xbutton.button) {
        case Button1:
          io.AddMouseButtonEvent(ImGuiMouseButton_Left, down);
          break;
        case Button2:
          io.AddMouseButtonEvent(ImGuiMouseButton_Middle, down);
          break;
        case Button3:
          io.AddMouseButtonEvent(ImGuiMouseButton_Right, down);
          break;
        case Button4:
          if (down) io.AddMouseWheelEvent(0.0f, 1.0f);
          break;
        case Button5:
          if (down) io.AddMouseWheelEvent(0.0f, -1.0f);
          break;
        default:
          break;
      }
      break;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent key = event.xkey;
      if (!imgui_.focus().takes(role_of(x11().XLookupKeysym(&key, 0)))) {
        pass_to_host(key);
        break;
      }
      char text[32] = {};
      KeySym sym = NoSymbol;
      const int length = x11().XLookupString(&key, text, sizeof text - 1, &sym, nullptr);
      const bool down = event.type == KeyPress;
      modifiers(key.state);
      const ImGuiKey imgui_key = key_of(x11().XLookupKeysym(&key, 0));
      if (imgui_key != ImGuiKey_None) io.AddKeyEvent(imgui_key, down);
      // Printable Latin-1 text only; control characters travel as keys.
      if (down && length > 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
        for (int i = 0; i < length; ++i) io.AddInputCharacter(static_cast<unsigned char>(text[i]));
      }
      break;
    }
    case Expose:
      if (event.xexpose.count == 0) imgui_.schedule().exposed();
      break;
    case LeaveNotify:
      io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
      break;
    case FocusIn:
    case FocusOut:
      // Focus that follows the pointer into the window or out of it is not this window's.
      if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) break;
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) break;
      listen_to_keys(event.type == FocusIn);
      if (event.type == FocusOut) imgui_.focus().lost();
      io.AddFocusEvent(event.type == FocusIn);
      break;
    default:
      break;
  }
}

void X11Shell::tick() {
  if (!started_) return;
  dispatch_events();
  const DrawReason reason = imgui_.due(client_);
  if (reason != DrawReason::kNone) draw(nullptr, reason);
}

void X11Shell::listen_to_keys(bool on) {
  const ErrorTrap trap(display_);
  x11().XSelectInput(display_, window_, on ? kEventMask | kKeyMask : kEventMask);
}

void X11Shell::apply(KeyboardFocus::Step step) {
  if (step == KeyboardFocus::Step::kKeep) return;
  ErrorTrap trap(display_);
  if (step == KeyboardFocus::Step::kTake) {
    int revert = 0;
    x11().XGetInputFocus(display_, &focus_before_, &revert);
    // Asking for the keys before the focus comes loses none typed meanwhile.
    listen_to_keys(true);
    x11().XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    return;
  }
  // Back to the window that had it (None and PointerRoot included); to the host's window when
  // that one is gone.
  x11().XSetInputFocus(display_, focus_before_ == window_ ? parent_ : focus_before_, RevertToParent, CurrentTime);
  if (trap.failed()) x11().XSetInputFocus(display_, parent_, RevertToParent, CurrentTime);
}

// A key the editor does not use goes on to the host's window, as if the editor had never asked
// for it.
void X11Shell::pass_to_host(XKeyEvent key) {
  const ErrorTrap trap(display_);
  key.window = parent_;
  key.subwindow = window_;
  XEvent e{};
  e.xkey = key;
  x11().XSendEvent(display_, parent_, True, key.type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
}

bool X11Shell::draw(FrameImage* readback, DrawReason reason) {
  if (!started_) return false;
  KeyboardFocus::Step focus = KeyboardFocus::Step::kKeep;
  {
    const ImGuiFrame::Current current(imgui_);
    ErrorTrap trap(display_);
    if (!x11().glXMakeCurrent(display_, window_, gl_) || trap.failed()) return false;
    const auto now = std::chrono::steady_clock::now();
    const float dt = std::chrono::duration<float>(now - last_frame_).count();
    last_frame_ = now;
    ImGui::GetIO().DeltaTime = dt > 0.0001f ? dt : 0.0001f;
    focus = imgui_.run(client_, size_, readback, reason).focus;
    x11().glXSwapBuffers(display_, window_);
    x11().glXMakeCurrent(display_, None, nullptr);
  }
  apply(focus);
  client_.after_frame();
  return true;
}

}  // namespace

const char* WindowShell::missing() noexcept {
  const char* reason = nullptr;
  return x11_library(&reason) != nullptr ? nullptr : reason;
}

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
  auto shell = std::make_unique<X11Shell>(client, size);
  // On failure `shell` is destroyed on return, which closes whatever open() had created; `error`
  // already holds the reason.
  if (!shell->open(static_cast<Window>(parent), scale, error)) return nullptr;
  return shell;
}

}  // namespace common::ui
