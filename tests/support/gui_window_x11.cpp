// The test host's window on X11: a top-level window on a connection of its own; the editor's
// timers and X connection are run the way a Linux host's main loop runs them.
// GoogleTest first: X11 defines None as a macro.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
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
    XMapWindow(display_, window_);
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
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
      }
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
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::open(uint32_t width, uint32_t height, std::string& error) {
  auto w = std::make_unique<X11HostWindow>();
  if (!w->open(width, height, error)) return nullptr;
  return w;
}

}  // namespace test
