#include "sarnet/boundary/editor_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "sarnet/boundary/editor_content.h"
#include "sarnet/platform/diag_log.h"

namespace sarnet {
namespace {

std::atomic<EditorMaker> maker{nullptr};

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

// What the window shows: the editor, followed after every frame by the size check and the
// host's own step.
class EditorWindow::Content final : public common::ui::ShellClient {
 public:
  Content(EditorWindow& window, common::ui::ShellClient& editor) : window_(window), editor_(editor) {}
  void opened(float scale) override { editor_.opened(scale); }
  // A size the editor's state took without a frame (a loaded project) is followed by one.
  bool changed() override { return editor_.changed() || !(window_.state_.size() == window_.last_size_); }
  bool frame() override { return editor_.frame(); }
  void after_frame() override {
    window_.follow_size();
    window_.loop_.after_frame();
  }

 private:
  EditorWindow& window_;
  common::ui::ShellClient& editor_;
};

EditorWindow::EditorWindow(EditorHostLoop& loop, EditorState& state, EditorLink& link, ContentFactory make_content)
    : loop_(loop), state_(state), link_(link), make_content_(std::move(make_content)) {}

EditorWindow::~EditorWindow() { destroy(); }

bool EditorWindow::usable() const noexcept {
  return window_system_present() && (!window_needs_host_loop() || loop_.can_run_window());
}

bool EditorWindow::create() {
  if ((created_ && shell_ != nullptr) || !usable()) return false;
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

bool EditorWindow::set_size(uint32_t width, uint32_t height) {
  const EditorSize px = state_.pixel_size();
  if (width != px.width || height != px.height) return false;
  if (shell_ != nullptr && !(shell_->size() == pixels(px))) shell_->resize(pixels(px));
  return true;
}

EditorSize EditorWindow::logical_for(uint32_t width, uint32_t height) const noexcept {
  const double scale = state_.scale();
  const auto logical = [scale](uint32_t px) {
    const double v = std::round(static_cast<double>(px) / scale);
    return v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(std::max(v, 0.0));
  };
  const EditorSize largest = state_.largest_drawable();
  const EditorSize s = held_to_range({logical(width), logical(height)});
  return {std::min(s.width, largest.width), std::min(s.height, largest.height)};
}

EditorSize EditorWindow::constrain(uint32_t width, uint32_t height) const noexcept {
  return scaled(logical_for(width, height), state_.scale());
}

EditorSize EditorWindow::resize_to(uint32_t width, uint32_t height) {
  state_.set_size(logical_for(width, height));
  last_size_ = state_.size();
  const EditorSize px = state_.pixel_size();
  if (shell_ != nullptr && !(shell_->size() == pixels(px))) shell_->resize(pixels(px));
  return px;
}

bool EditorWindow::open(uintptr_t parent) {
  if (!created_ || shell_ != nullptr || parent == 0) return false;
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
    timer_running_ = loop_.start_timer(common::ui::WindowShell::kFrameMillis);
    if (timer_running_ && shell_->event_fd() >= 0 && loop_.watch_fd(shell_->event_fd())) {
      watched_fd_ = shell_->event_fd();
    }
    if (!timer_running_ || watched_fd_ < 0) {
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
  if (watched_fd_ >= 0) loop_.unwatch_fd(watched_fd_);
  watched_fd_ = -1;
  if (timer_running_) loop_.stop_timer();
  timer_running_ = false;
  shell_.reset();
}

void EditorWindow::on_timer() {
  if (shell_ != nullptr && timer_running_) shell_->tick();
}

void EditorWindow::on_fd(int fd) {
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
  loop_.request_resize(px);
}

}  // namespace sarnet
