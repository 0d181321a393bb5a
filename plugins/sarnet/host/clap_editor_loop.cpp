#include "sarnet/host/clap_editor_loop.h"

namespace sarnet {

const char* system_window_api() noexcept {
#if defined(_WIN32)
  return CLAP_WINDOW_API_WIN32;
#else
  return CLAP_WINDOW_API_X11;
#endif
}

bool ClapEditorLoop::can_run_window() const noexcept {
  return host_.timer != nullptr && host_.timer->register_timer != nullptr && host_.timer->unregister_timer != nullptr &&
         host_.fd != nullptr && host_.fd->register_fd != nullptr && host_.fd->unregister_fd != nullptr;
}

bool ClapEditorLoop::start_timer(uint32_t millis) {
  running_ = can_run_window() && host_.timer->register_timer(host_.host, millis, &timer_id_);
  return running_;
}

void ClapEditorLoop::stop_timer() {
  if (running_) host_.timer->unregister_timer(host_.host, timer_id_);
  running_ = false;
  timer_id_ = CLAP_INVALID_ID;
}

bool ClapEditorLoop::watch_fd(int fd) {
  return can_run_window() && host_.fd->register_fd(host_.host, fd, CLAP_POSIX_FD_READ);
}

void ClapEditorLoop::unwatch_fd(int fd) {
  if (can_run_window()) host_.fd->unregister_fd(host_.host, fd);
}

void ClapEditorLoop::request_resize(EditorSize pixels) {
  if (host_.gui != nullptr && host_.gui->request_resize != nullptr) {
    host_.gui->request_resize(host_.host, pixels.width, pixels.height);
  }
}

}  // namespace sarnet
