#include "sarnet/host/editor_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "sarnet/host/editor_content.h"
#include "sarnet/platform/diag_log.h"

namespace sarnet {
namespace {

std::atomic<EditorMaker> maker{nullptr};

bool same_id(const char* a, const char* b) noexcept { return a != nullptr && std::strcmp(a, b) == 0; }

common::ui::PixelSize pixels(EditorSize s) noexcept { return {s.width, s.height}; }

// Whether this machine can show editor windows at all; the first time it cannot, the log says
// why (once per process: the answer never changes).
bool window_system_present() noexcept {
  const char* missing = common::ui::WindowShell::missing();
  if (missing == nullptr) return true;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    try {
      diag::warn(std::string("The editor is not offered: ") + missing);
    } catch (...) {
      // Nothing to tell it with; the host still hears that there is no editor.
    }
  }
  return false;
}

}  // namespace

void set_editor_maker(EditorMaker m) noexcept { maker.store(m); }
EditorMaker editor_maker() noexcept { return maker.load(); }

// What the window shows: the editor, followed after every frame by the size check.
class EditorWindow::Content final : public common::ui::ShellClient {
 public:
  Content(EditorWindow& window, common::ui::ShellClient& editor) : window_(window), editor_(editor) {}
  void opened(float scale) override { editor_.opened(scale); }
  // A size the editor's state took without a frame (a loaded project) is followed by one.
  bool changed() override { return editor_.changed() || !(window_.state_.size() == window_.last_size_); }
  bool frame() override { return editor_.frame(); }
  void after_frame() override { window_.follow_size(); }

 private:
  EditorWindow& window_;
  common::ui::ShellClient& editor_;
};

EditorWindow::EditorWindow(const EditorHost& host, EditorState& state, EditorLink& link, ContentFactory make_content)
    : host_(host), state_(state), link_(link), make_content_(std::move(make_content)) {}

EditorWindow::~EditorWindow() { destroy(); }

bool EditorWindow::is_api_supported(const char* api, bool is_floating) const noexcept {
  if (is_floating || !same_id(api, system_window_api())) return false;
  if (!window_system_present()) return false;
  if (!window_needs_host_loop()) return true;
  return host_.timer != nullptr && host_.timer->register_timer != nullptr && host_.timer->unregister_timer != nullptr &&
         host_.fd != nullptr && host_.fd->register_fd != nullptr && host_.fd->unregister_fd != nullptr;
}

bool EditorWindow::get_preferred_api(const char** api, bool* is_floating) const noexcept {
  if (api != nullptr) *api = system_window_api();
  if (is_floating != nullptr) *is_floating = false;
  return api != nullptr || is_floating != nullptr;
}

bool EditorWindow::create(const char* api, bool is_floating) {
  // A second create before any window opened is as good as the first.
  if ((created_ && shell_ != nullptr) || !is_api_supported(api, is_floating)) return false;
  if (content_ == nullptr) {
    // Both or neither: an allocation failing between the two leaves the next create to retry.
    auto content = make_content_();
    if (content == nullptr) return false;
    relay_ = std::make_unique<Content>(*this, *content);
    content_ = std::move(content);
  }
  created_ = true;
  return true;
}

void EditorWindow::destroy() {
  close_window();
  created_ = false;
}

bool EditorWindow::set_scale(double scale) {
  if (is_open() || !std::isfinite(scale) || !(scale > 0.0)) return false;
  const double held = std::clamp(scale, kMinScale, kMaxScale);
  if (held != scale) {
    diag::warn("The host's editor scale " + std::to_string(scale) + " is outside " + std::to_string(kMinScale) +
               " .. " + std::to_string(kMaxScale) + "; the editor is drawn at " + std::to_string(held));
  }
  state_.set_scale(held);
  return true;
}

bool EditorWindow::get_size(uint32_t* width, uint32_t* height) const noexcept {
  if (width == nullptr || height == nullptr) return false;
  const EditorSize px = state_.pixel_size();
  *width = px.width;
  *height = px.height;
  return true;
}

bool EditorWindow::set_size(uint32_t width, uint32_t height) {
  const EditorSize px = state_.pixel_size();
  if (width != px.width || height != px.height) return false;
  if (shell_ != nullptr && !(shell_->size() == pixels(px))) shell_->resize(pixels(px));
  return true;
}

bool EditorWindow::set_parent(const clap_window_t* window) {
  if (!created_ || shell_ != nullptr || window == nullptr || window->ptr == nullptr) return false;
  if (!same_id(window->api, system_window_api()) && window->api != nullptr) return false;
  const uintptr_t parent =
      window_needs_host_loop() ? static_cast<uintptr_t>(window->x11) : reinterpret_cast<uintptr_t>(window->win32);
  std::string error;
  const EditorSize logical = state_.size();
  shell_ = common::ui::WindowShell::open(parent, pixels(state_.pixel_size()), static_cast<float>(state_.scale()),
                                         *relay_, error);
  if (shell_ == nullptr) {
    diag::warn("The editor window could not open: " + error);
    return false;
  }
  last_size_ = logical;
  if (!shell_->has_own_timer()) {
    timer_registered_ = host_.timer->register_timer(host_.host, common::ui::WindowShell::kFrameMillis, &timer_id_);
    if (timer_registered_ && shell_->event_fd() >= 0 &&
        host_.fd->register_fd(host_.host, shell_->event_fd(), CLAP_POSIX_FD_READ)) {
      watched_fd_ = shell_->event_fd();
    }
    if (!timer_registered_ || watched_fd_ < 0) {
      close_window();
      diag::warn("The editor window could not open: the host refused its timer or its X connection");
      return false;
    }
  }
  // Monitor flags left on by an earlier opening must not sound before the first frame writes
  // the editor's (now off) toggles.
  link_.clear_flags();
  state_.set_open(true);
  return true;
}

void EditorWindow::close_window() {
  state_.set_open(false);
  if (watched_fd_ >= 0) host_.fd->unregister_fd(host_.host, watched_fd_);
  watched_fd_ = -1;
  if (timer_registered_) host_.timer->unregister_timer(host_.host, timer_id_);
  timer_registered_ = false;
  timer_id_ = CLAP_INVALID_ID;
  shell_.reset();
}

void EditorWindow::on_timer(clap_id timer_id) {
  if (shell_ != nullptr && timer_registered_ && timer_id == timer_id_) shell_->tick();
}

void EditorWindow::on_fd(int fd, clap_posix_fd_flags_t) {
  if (shell_ != nullptr && fd == watched_fd_) shell_->dispatch_events();
}

bool EditorWindow::read_frame(common::ui::FrameImage& out) { return shell_ != nullptr && shell_->read_frame(out); }

uint64_t EditorWindow::frames_drawn() const noexcept { return shell_ != nullptr ? shell_->frames_drawn() : 0; }

void EditorWindow::follow_size() {
  const EditorSize logical = state_.size();
  if (shell_ == nullptr || logical == last_size_) return;
  last_size_ = logical;
  const EditorSize px = state_.pixel_size();
  shell_->resize(pixels(px));
  if (host_.gui != nullptr && host_.gui->request_resize != nullptr) {
    host_.gui->request_resize(host_.host, px.width, px.height);
  }
}

}  // namespace sarnet
