#pragma once
// The module's one X connection, shared by every editor window of every plug-in instance in
// the process, with the GLX framebuffer configuration chosen on it. Xlib and Mesa keep memory
// per connection that closing it never gives back, so the connection is opened once: at the
// first window, and closed when the last WindowSystemHold (window_shell.h) goes. Events read
// from it go to the window they name, whichever window's host entry read them. Main thread.
#include <X11/Xlib.h>
#include <GL/glx.h>

#include <string>
#include <utility>
#include <vector>

namespace common::ui {

// X errors arrive asynchronously and Xlib's default handler ends the process, which must never
// happen to a host because its parent window vanished. Errors on the module's connection are
// trapped and remembered around each batch of requests; others go to the previous handler.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server's answers, then tells whether any request so far failed.
  bool failed();

 private:
  static int handle(Display* display, XErrorEvent* event);

  static inline ErrorTrap* active_ = nullptr;
  static inline XErrorHandler host_handler_ = nullptr;
  Display* display_;
  ErrorTrap* outer_;
  int error_ = 0;
};

// Takes the events of one window.
class X11EventSink {
 public:
  virtual void handle(const XEvent& event) = 0;

 protected:
  ~X11EventSink() = default;
};

class X11Display {
 public:
  // The connection, opened now when none is; null, with the reason in `error`, when the display
  // cannot be opened or has no GLX. Only while a WindowSystemHold is alive; it stays valid until
  // the last hold goes.
  static X11Display* get(std::string& error);
  // Closes the connection (the last hold went).
  static void close();

  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  Display* display() const noexcept { return display_; }
  // The double-buffered 8-bit RGB window configuration of `screen`, chosen at its first use.
  // False, with the reason in `error`, when the screen has none.
  bool config(int screen, GLXFBConfig& out, std::string& error);

  // Events naming `window` go to `sink` until the window is taken off again, after its
  // destruction; then its events still waiting are dropped.
  void route(Window window, X11EventSink& sink);
  void unroute(Window window);
  // Reads every event waiting on the connection and hands each to its window's sink; events of
  // windows no longer routed (a closed editor's last notifications) are dropped.
  void dispatch();

 private:
  explicit X11Display(Display* display) : display_(display) {}
  ~X11Display();

  Display* display_;
  std::vector<std::pair<int, GLXFBConfig>> configs_;  // by screen
  std::vector<std::pair<Window, X11EventSink*>> routes_;
};

}  // namespace common::ui
