// The test host's window on X11: a top-level window on a connection of its own; the editor's
// timers and X connection are run the way a Linux host's main loop runs them.
// GoogleTest first: X11 defines None as a macro.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "support/gui_window.h"

namespace test {
namespace {

// An X error fails the test that caused it instead of ending the program.
int x_errors = 0;
int count_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

KeySym keysym_of(Key key) {
  switch (key) {
    case Key::kSpace:
      return XK_space;
    case Key::kDigit0:
      return XK_0;
    case Key::kDigit9:
      return XK_9;
    case Key::kReturn:
      return XK_Return;
    case Key::kEscape:
      return XK_Escape;
  }
  return NoSymbol;
}

constexpr std::array kKeys{Key::kSpace, Key::kDigit0, Key::kDigit9, Key::kReturn, Key::kEscape};

// Real key events come from the server's XTest extension, loaded from libXtst at run time (the
// library, not its headers, is on every machine with an X server).
using FakeKeyEvent = int (*)(Display*, unsigned keycode, Bool is_press, unsigned long delay);
FakeKeyEvent fake_key_event() {
  static const FakeKeyEvent f = [] {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return lib != nullptr ? reinterpret_cast<FakeKeyEvent>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
  }();
  return f;
}

class X11HostWindow final : public HostWindow {
 public:
  ~X11HostWindow() override {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  bool open(uint32_t width, uint32_t height, std::string& error) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
      error = "no X display (DISPLAY not set?)";
      return false;
    }
    XSetErrorHandler(&count_error);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, 0x202020);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask);
    XMapWindow(display_, window_);
    XSync(display_, False);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    return true;
  }

  clap_window_t clap_window() const override {
    clap_window_t w{};
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = window_;
    return w;
  }

  void run(tools::clap_host::Host& host, const clap_plugin_t* plugin, int ms) override {
    using clock = std::chrono::steady_clock;
    const auto* timer = tools::clap_host::extension<clap_plugin_timer_support_t>(plugin, CLAP_EXT_TIMER_SUPPORT);
    const auto* fd = tools::clap_host::extension<clap_plugin_posix_fd_support_t>(plugin, CLAP_EXT_POSIX_FD_SUPPORT);
    const auto end = clock::now() + std::chrono::milliseconds(ms);
    std::vector<clock::time_point> due(host.timers.size(), clock::now());
    while (clock::now() < end) {
      read_events();
      std::vector<pollfd> polled;
      for (int f : host.fds) polled.push_back({f, POLLIN, 0});
      poll(polled.data(), polled.size(), 2);
      for (const pollfd& p : polled) {
        if ((p.revents & POLLIN) != 0 && fd != nullptr) fd->on_fd(plugin, p.fd, CLAP_POSIX_FD_READ);
      }
      // Timers fire at their period; the list may change while they run.
      const auto timers = host.timers;
      due.resize(timers.size(), clock::now());
      for (size_t i = 0; i < timers.size(); ++i) {
        if (clock::now() < due[i] || timer == nullptr) continue;
        due[i] = clock::now() + std::chrono::milliseconds(timers[i].period_ms);
        timer->on_timer(plugin, timers[i].id);
      }
    }
  }

  int child_count() override {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window_, &root, &parent, &children, &count) == 0) return -1;
    if (children != nullptr) XFree(children);
    return static_cast<int>(count);
  }

  void pointer_move(int x, int y, bool left_down, bool shift) override {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.window = child();
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.same_screen = True;
    e.xmotion.state = (left_down ? Button1Mask : 0u) | (shift ? ShiftMask : 0u);
    send(e);
  }

  void pointer_button(int x, int y, bool down, bool shift) override {
    XEvent e{};
    e.xbutton.type = down ? ButtonPress : ButtonRelease;
    e.xbutton.window = child();
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    e.xbutton.state = (down ? 0u : Button1Mask) | (shift ? ShiftMask : 0u);
    send(e);
  }

  void press_key(Key key) override {
    const FakeKeyEvent fake = fake_key_event();
    if (fake == nullptr) {
      ADD_FAILURE() << "libXtst.so.6 with XTestFakeKeyEvent is needed to press keys";
      return;
    }
    const unsigned code = XKeysymToKeycode(display_, keysym_of(key));
    fake(display_, code, True, 0);
    fake(display_, code, False, 0);
    XSync(display_, False);
  }

  int key_presses(Key key) override {
    XSync(display_, False);
    read_events();
    return presses_[static_cast<size_t>(key)];
  }

  FocusHolder focus() override {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(display_, &w, &revert);
    if (w == window_) return FocusHolder::kHost;
    return w != 0 && w == child() ? FocusHolder::kEditor : FocusHolder::kElsewhere;
  }

  void give_editor_focus() override {
    XSetInputFocus(display_, child(), RevertToParent, CurrentTime);
    XSync(display_, False);
  }

  void place_pointer(int x, int y) override {
    XWarpPointer(display_, None, child(), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

  bool capture(Image& out) override {
    const Window w = child();
    XWindowAttributes a;
    if (w == 0 || XGetWindowAttributes(display_, w, &a) == 0) return false;
    const int errors = x_errors;
    XImage* image = XGetImage(display_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    XSync(display_, False);
    if (image == nullptr || x_errors != errors) {
      if (image != nullptr) XDestroyImage(image);
      ADD_FAILURE() << "the editor's window could not be read from the screen";
      return false;
    }
    out.width = a.width;
    out.height = a.height;
    out.rgba.assign(size_t{out.width} * out.height * 4, 255);
    const auto channel = [](unsigned long pixel, unsigned long mask) {
      int shift = 0;
      while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
      }
      return static_cast<uint8_t>((pixel >> shift) & 0xff);
    };
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        uint8_t* d = &out.rgba[(size_t{y} * out.width + x) * 4];
        d[0] = channel(p, image->red_mask);
        d[1] = channel(p, image->green_mask);
        d[2] = channel(p, image->blue_mask);
      }
    }
    XDestroyImage(image);
    return true;
  }

 private:
  // The host's own events: key presses are counted, the rest dropped.
  void read_events() {
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type != KeyPress) continue;
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      for (const Key k : kKeys) {
        if (keysym_of(k) == sym) ++presses_[static_cast<size_t>(k)];
      }
    }
  }

  Window child() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window first = 0;
    if (XQueryTree(display_, window_, &root, &parent, &children, &count) != 0 && count > 0) first = children[0];
    if (children != nullptr) XFree(children);
    return first;
  }

  // Sent to the client that made the window (event mask 0), as if the server had delivered it.
  void send(XEvent& e) {
    const Window target = e.xany.window;
    if (target == 0) return;
    e.xany.display = display_;
    XSendEvent(display_, target, False, 0, &e);
    XFlush(display_);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  std::array<int, kKeys.size()> presses_{};
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::open(uint32_t width, uint32_t height, std::string& error) {
  auto w = std::make_unique<X11HostWindow>();
  if (!w->open(width, height, error)) return nullptr;
  return w;
}

}  // namespace test
