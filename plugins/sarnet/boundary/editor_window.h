#pragma once
// The editor in the host's window, the same for every plug-in format: the editor object (made
// at the first create and kept for the instance's life) and, while the host has it open, the
// window shell that shows it. On Linux the host runs the window's frame tick and watches its X
// connection through whatever its format offers (EditorHostLoop); on Windows the window has
// its own timer. Main thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "common/ui/shell/window_shell.h"
#include "sarnet/link/editor_link.h"
#include "sarnet/link/editor_state.h"

namespace sarnet {

// Whether this system's window needs the host's timer and descriptor watch (X11) or has its own
// (Win32); one definition per system (window_system_*.cpp).
bool window_needs_host_loop() noexcept;

// What the window needs from the host, in the format's own terms. The timer and descriptor
// calls are made only where window_needs_host_loop().
class EditorHostLoop {
 public:
  // The host offers a timer and a descriptor watch.
  virtual bool can_run_window() const noexcept = 0;
  virtual bool start_timer(uint32_t millis) = 0;
  virtual void stop_timer() = 0;
  virtual bool watch_fd(int fd) = 0;
  virtual void unwatch_fd(int fd) = 0;
  // The editor changed its size (the grip, a loaded project): the host should follow.
  virtual void request_resize(EditorSize pixels) = 0;
  // After every drawn frame, with no GL context current.
  virtual void after_frame() {}

 protected:
  ~EditorHostLoop() = default;
};

class EditorWindow {
 public:
  using ContentFactory = std::function<std::unique_ptr<common::ui::ShellClient>()>;

  // Scales the editor is drawn at: below half size its text is no longer legible, above eight
  // times the default size would pass the pixel limit. The host may ask for any positive
  // scale; one outside this range is held to it.
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 8.0;

  EditorWindow(EditorHostLoop& loop, EditorState& state, EditorLink& link, ContentFactory make_content);
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // The window can be offered to this host.
  bool usable() const noexcept;
  // Makes the editor (once) for a window to come; false when it cannot be made or a window is
  // open. A second create before any window opened is as good as the first.
  bool create();
  void destroy();
  // From the next opening on; false while open or for a scale that is not positive.
  bool set_scale(double scale);
  EditorSize pixel_size() const noexcept { return state_.pixel_size(); }
  // The host confirming the size the editor asked for: only the current pixel size is taken.
  bool set_size(uint32_t width, uint32_t height);
  // The host resizing the window itself: the logical size becomes the pixels over the scale,
  // held to the editor's range. Returns the pixel size the editor takes.
  EditorSize resize_to(uint32_t width, uint32_t height);
  // The pixel size the editor would take for a host's proposal (nothing changes).
  EditorSize constrain(uint32_t width, uint32_t height) const noexcept;
  // Opens the window as a child of parent (an X11 window id or an HWND) after create.
  bool open(uintptr_t parent);

  void on_timer();
  void on_fd(int fd);

  bool is_open() const noexcept { return shell_ != nullptr; }
  // Draws one frame now and reads it back; false while closed (tests).
  bool read_frame(common::ui::FrameImage& out);
  // Frames the open window's ticks drew since it opened; 0 while closed (tests).
  uint64_t frames_drawn() const noexcept;

 private:
  class Content;
  // After every frame: a size changed by the editor's grip or a state load resizes the window
  // and asks the host to follow.
  void follow_size();
  void close_window();
  // The logical size for a host's pixel size: over the scale, held to the editor's range and
  // to what the scale can draw.
  EditorSize logical_for(uint32_t width, uint32_t height) const noexcept;

  // The windows' shared system resources, kept from the instance's start to its end so that
  // opening the editor again finds them ready.
  const common::ui::WindowSystemHold window_system_;
  EditorHostLoop& loop_;
  EditorState& state_;
  EditorLink& link_;
  ContentFactory make_content_;
  std::unique_ptr<common::ui::ShellClient> content_;  // the editor, made once
  std::unique_ptr<Content> relay_;                    // content_ plus the after-frame step
  bool created_ = false;
  std::unique_ptr<common::ui::WindowShell> shell_;
  bool timer_running_ = false;
  int watched_fd_ = -1;
  EditorSize last_size_{};  // logical size the window was last given
};

}  // namespace sarnet
