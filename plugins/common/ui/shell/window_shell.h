#pragma once
// The editor's window: a child of the host's window with an OpenGL context and an ImGui
// context of its own, driven by a 15 ms frame tick. One implementation per system
// (window_shell_x11.cpp, window_shell_win32.cpp); the plug-in sees only this interface.
// Everything here runs on the host's main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace common::ui {

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// What the window shows. Both calls run with the window's ImGui context current.
class ShellClient {
 public:
  virtual ~ShellClient() = default;
  // Once per opening, before the renderer builds its font texture: install style and fonts.
  virtual void opened(float scale) = 0;
  // Before a tick decides whether to draw, with no ImGui or GL context current: whether what
  // the window shows changed since the client's last frame (new data, other values), so that
  // a frame is due although no input arrived. Cheap; the client may take its new data here.
  virtual bool changed() = 0;
  // One frame, between ImGui::NewFrame and ImGui::Render; the display size is the window's
  // size in pixels. True when another frame is wanted at once.
  virtual bool frame() = 0;
  // After every frame, with no ImGui or GL context current.
  virtual void after_frame() {}
};

// One drawn frame read back from the GL back buffer: RGBA, top row first.
struct FrameImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Keeps what the system's editor windows share alive while any hold lives: on X11 the one
// display connection and its GLX configuration, set up at the first window (each opening
// setting them up anew would leave memory behind in Xlib and Mesa); nothing on Windows. Every
// plug-in instance holds one for its life and every open window one for its own, so the last
// to go, in any order, releases them.
class WindowSystemHold {
 public:
  WindowSystemHold() noexcept;
  ~WindowSystemHold();
  WindowSystemHold(const WindowSystemHold&) = delete;
  WindowSystemHold& operator=(const WindowSystemHold&) = delete;
};

class WindowShell {
 public:
  static constexpr uint32_t kFrameMillis = 15;

  // Why no window can open on this machine: on Linux the X11 or OpenGL library that could not
  // be loaded (tried at the first call, the answer kept for the process's life). Null when
  // windows can open; that they do is up to open().
  static const char* missing() noexcept;

  // Opens the window as a child of `parent` (an HWND on Windows, an X11 window id on Linux)
  // at `size` pixels. On failure returns null, leaves nothing behind and says why in `error`.
  static std::unique_ptr<WindowShell> open(uintptr_t parent, PixelSize size, float scale, ShellClient& client,
                                           std::string& error);
  virtual ~WindowShell() = default;

  virtual PixelSize size() const = 0;
  virtual void resize(PixelSize size) = 0;
  // Input, then one frame of the client drawn when the redraw schedule (redraw_schedule.h)
  // has a reason for it; otherwise nothing, not even the GL context is made current. The
  // Windows shell calls it from its own system timer; elsewhere the owner calls it from the
  // host's timer every kFrameMillis.
  virtual void tick() = 0;
  // Frames the ticks drew since the window opened (read_frame's not counted).
  virtual uint64_t frames_drawn() const = 0;
  virtual bool has_own_timer() const = 0;
  // The descriptor to watch for the window's input (the X connection), or -1 when the
  // system delivers it through its message loop; dispatch_events handles what is waiting.
  virtual int event_fd() const = 0;
  virtual void dispatch_events() = 0;
  // Draws one frame now and reads it back (tests; no effect on what the host sees).
  virtual bool read_frame(FrameImage& out) = 0;
};

}  // namespace common::ui
