#pragma once
// The X11 and GLX functions the window shell calls, reached through one table loaded with
// dlopen when an editor is first asked for, so that the module itself needs neither library:
// it loads and processes where there is no X11 or OpenGL at all (a render server, a
// container), and only its editor is missing there. The OpenGL functions proper come through
// the ImGui renderer's own loader, which opens libGL itself. Main thread.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <string>

namespace common::ui {

// The functions the shell calls: libX11's, then the GLX ones, which libGL has.
// clang-format off
#define SARNET_X11_FUNCTIONS(F)                                                                    \
  F(XOpenDisplay) F(XCloseDisplay) F(XSetErrorHandler) F(XSync) F(XFree) F(XPending)               \
  F(XNextEvent) F(XCheckIfEvent) F(XGetWindowAttributes) F(XScreenNumberOfScreen)                  \
  F(XCreateColormap) F(XFreeColormap) F(XCreateWindow) F(XDestroyWindow) F(XMapWindow)             \
  F(XResizeWindow) F(XSelectInput) F(XSendEvent) F(XGetInputFocus) F(XSetInputFocus)               \
  F(XLookupString) F(XLookupKeysym)
#define SARNET_GLX_FUNCTIONS(F)                                                                    \
  F(glXQueryExtension) F(glXChooseFBConfig) F(glXGetVisualFromFBConfig) F(glXCreateNewContext)     \
  F(glXDestroyContext) F(glXMakeCurrent) F(glXSwapBuffers)
// clang-format on

struct X11Library {
  // The libraries as the system installs them.
  static constexpr const char* kX11 = "libX11.so.6";
  static constexpr const char* kGL = "libGL.so.1";

  // The name declares the member: it cannot stand in parentheses.
  // NOLINTNEXTLINE(bugprone-macro-parentheses)
#define SARNET_X11_ENTRY(name) decltype(&::name) name = nullptr;
  SARNET_X11_FUNCTIONS(SARNET_X11_ENTRY)
  SARNET_GLX_FUNCTIONS(SARNET_X11_ENTRY)
#undef SARNET_X11_ENTRY

  // Opens the library files `x11` and `gl` and takes every function from them. False, with
  // the reason (the library or function missing) in `error`, when any is missing; then both
  // libraries are closed again. Opened libraries stay loaded for the process's life: Xlib and
  // Mesa keep state (threads, exit handlers) that must not lose its code.
  bool load(const char* x11, const char* gl, std::string& error);
};

// The process's table, loaded from the system's libraries at the first call; null when they
// are missing, with the reason in `reason` (the same at every call).
const X11Library* x11_library(const char** reason) noexcept;
// The table, once x11_library has succeeded.
const X11Library& x11() noexcept;

}  // namespace common::ui
