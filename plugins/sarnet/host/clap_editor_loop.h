#pragma once
// What the editor window needs from a CLAP host: "clap.timer-support" for its frame tick and
// "clap.posix-fd-support" for its X connection (Linux), and "clap.gui"'s request_resize.
#include "common/clap/clap.h"
#include "sarnet/boundary/editor_window.h"

namespace sarnet {

// The CLAP window API of this system: "x11" or "win32".
const char* system_window_api() noexcept;

// Host services the window uses; each may be missing.
struct EditorHost {
  const clap_host_t* host = nullptr;
  const clap_host_gui_t* gui = nullptr;
  const clap_host_timer_support_t* timer = nullptr;
  const clap_host_posix_fd_support_t* fd = nullptr;
};

class ClapEditorLoop final : public EditorHostLoop {
 public:
  void bind(const EditorHost& host) noexcept { host_ = host; }

  bool can_run_window() const noexcept override;
  bool start_timer(uint32_t millis) override;
  void stop_timer() override;
  bool watch_fd(int fd) override;
  void unwatch_fd(int fd) override;
  void request_resize(EditorSize pixels) override;

  // The host's timer callback is for the window's timer.
  bool is_window_timer(clap_id timer_id) const noexcept { return running_ && timer_id == timer_id_; }

 private:
  EditorHost host_;
  bool running_ = false;
  clap_id timer_id_ = CLAP_INVALID_ID;
};

}  // namespace sarnet
