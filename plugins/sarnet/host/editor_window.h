#pragma once
// The "clap.gui" extension of one instance: the editor object (made at the first create and
// kept for the instance's life) and, while the host has it open, the window that shows it.
// On Linux the host runs the window's frame tick and watches its X connection ("clap.timer-
// support", "clap.posix-fd-support"); on Windows the window has its own timer. Main thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "common/clap/clap.h"
#include "common/ui/shell/window_shell.h"
#include "sarnet/link/editor_link.h"
#include "sarnet/link/editor_state.h"

namespace sarnet {

// The window API of this system ("x11" or "win32"), and whether its window needs the host's
// timer and fd support; one definition per system (window_api_*.cpp).
const char* system_window_api() noexcept;
bool window_needs_host_loop() noexcept;

// Host services the window uses; each may be missing.
struct EditorHost {
  const clap_host_t* host = nullptr;
  const clap_host_gui_t* gui = nullptr;
  const clap_host_timer_support_t* timer = nullptr;
  const clap_host_posix_fd_support_t* fd = nullptr;
};

class EditorWindow {
 public:
  using ContentFactory = std::function<std::unique_ptr<common::ui::ShellClient>()>;

  // Scales the editor is drawn at: below half size its text is no longer legible, above eight
  // times the default size would pass the pixel limit. The host may ask for any positive
  // scale; one outside this range is held to it.
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 8.0;

  EditorWindow(const EditorHost& host, EditorState& state, EditorLink& link, ContentFactory make_content);
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  bool is_api_supported(const char* api, bool is_floating) const noexcept;
  bool get_preferred_api(const char** api, bool* is_floating) const noexcept;
  bool create(const char* api, bool is_floating);
  void destroy();
  bool set_scale(double scale);
  bool get_size(uint32_t* width, uint32_t* height) const noexcept;
  bool set_size(uint32_t width, uint32_t height);
  bool set_parent(const clap_window_t* window);

  void on_timer(clap_id timer_id);
  void on_fd(int fd, clap_posix_fd_flags_t flags);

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

  // The windows' shared system resources, kept from the instance's start to its end so that
  // opening the editor again finds them ready.
  const common::ui::WindowSystemHold window_system_;
  const EditorHost& host_;
  EditorState& state_;
  EditorLink& link_;
  ContentFactory make_content_;
  std::unique_ptr<common::ui::ShellClient> content_;  // the editor, made once
  std::unique_ptr<Content> relay_;                    // content_ plus the after-frame step
  bool created_ = false;
  std::unique_ptr<common::ui::WindowShell> shell_;
  bool timer_registered_ = false;
  clap_id timer_id_ = CLAP_INVALID_ID;
  int watched_fd_ = -1;
  EditorSize last_size_{};  // logical size the window was last given
};

}  // namespace sarnet
