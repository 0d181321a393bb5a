#include "common/ui/shell/x11_display.h"
#include "common/ui/shell/x11_library.h"

#include <algorithm>

#include "common/ui/shell/window_shell.h"

namespace common::ui {
namespace {

// Main thread only, as every hold and window is.
int holds = 0;
X11Display* shared = nullptr;

}  // namespace

WindowSystemHold::WindowSystemHold() noexcept { ++holds; }

WindowSystemHold::~WindowSystemHold() {
  if (--holds == 0) X11Display::close();
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(active_) {
  if (outer_ == nullptr) host_handler_ = x11().XSetErrorHandler(&ErrorTrap::handle);
  active_ = this;
}

ErrorTrap::~ErrorTrap() {
  x11().XSync(display_, False);
  active_ = outer_;
  if (outer_ == nullptr) x11().XSetErrorHandler(host_handler_);
}

bool ErrorTrap::failed() {
  x11().XSync(display_, False);
  return error_ != 0;
}

int ErrorTrap::handle(Display* display, XErrorEvent* event) {
  for (ErrorTrap* t = active_; t != nullptr; t = t->outer_) {
    if (t->display_ == display) {
      if (t->error_ == 0) t->error_ = event->error_code;
      return 0;
    }
  }
  return host_handler_ != nullptr ? host_handler_(display, event) : 0;
}

X11Display* X11Display::get(std::string& error) {
  if (shared != nullptr) return shared;
  if (holds == 0) {
    error = "the window system is not held";
    return nullptr;
  }
  const char* missing = nullptr;
  if (x11_library(&missing) == nullptr) {
    error = missing;
    return nullptr;
  }
  Display* display = x11().XOpenDisplay(nullptr);
  if (display == nullptr) {
    error = "the X display could not be opened";
    return nullptr;
  }
  int glx_error = 0, glx_event = 0;
  if (!x11().glXQueryExtension(display, &glx_error, &glx_event)) {
    x11().XCloseDisplay(display);
    error = "the X server offers no GLX";
    return nullptr;
  }
  shared = new X11Display(display);
  return shared;
}

void X11Display::close() {
  delete shared;
  shared = nullptr;
}

X11Display::~X11Display() { x11().XCloseDisplay(display_); }

bool X11Display::config(int screen, GLXFBConfig& out, std::string& error) {
  for (const auto& [s, config] : configs_) {
    if (s == screen) {
      out = config;
      return true;
    }
  }
  const int attributes[] = {GLX_X_RENDERABLE,
                            True,
                            GLX_DRAWABLE_TYPE,
                            GLX_WINDOW_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_DOUBLEBUFFER,
                            True,
                            GLX_RED_SIZE,
                            8,
                            GLX_GREEN_SIZE,
                            8,
                            GLX_BLUE_SIZE,
                            8,
                            None};
  int count = 0;
  GLXFBConfig* configs = x11().glXChooseFBConfig(display_, screen, attributes, &count);
  if (configs == nullptr || count == 0) {
    if (configs != nullptr) x11().XFree(configs);
    error = "no double-buffered RGB GLX configuration";
    return false;
  }
  // The configurations themselves belong to the connection; only the list is freed.
  out = configs[0];
  x11().XFree(configs);
  configs_.emplace_back(screen, out);
  return true;
}

void X11Display::route(Window window, X11EventSink& sink) { routes_.emplace_back(window, &sink); }

void X11Display::unroute(Window window) {
  std::erase_if(routes_, [window](const auto& r) { return r.first == window; });
  // Xlib keeps every event it read until someone takes it, and a window closed before the
  // host's loop came round would leave its own in the queue for the connection's life.
  const ErrorTrap trap(display_);
  x11().XSync(display_, False);
  XEvent event;
  const auto of_window = [](Display*, XEvent* e, XPointer w) -> Bool {
    return e->xany.window == *reinterpret_cast<const Window*>(w) ? True : False;
  };
  while (x11().XCheckIfEvent(display_, &event, of_window, reinterpret_cast<XPointer>(&window))) {
  }
}

void X11Display::dispatch() {
  const ErrorTrap trap(display_);
  while (x11().XPending(display_) > 0) {
    XEvent event;
    x11().XNextEvent(display_, &event);
    const auto r = std::find_if(routes_.begin(), routes_.end(),
                                [&event](const auto& route) { return route.first == event.xany.window; });
    if (r != routes_.end()) r->second->handle(event);
  }
}

}  // namespace common::ui
