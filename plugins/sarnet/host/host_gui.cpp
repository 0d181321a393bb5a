// "clap.gui" and what the editor window needs from the host's loop on Linux ("clap.timer-
// support" for its frame tick, "clap.posix-fd-support" for its X connection); the window
// itself is EditorWindow.
#include <cstdlib>
#include <cstring>

#include "sarnet/host/frame_readback.h"
#include "sarnet/host/host_boundary.h"

namespace sarnet {

struct HostGui {
  static EditorWindow* window(const clap_plugin_t* p) noexcept {
    HostBoundary* self = HostBoundary::from(p);
    return self != nullptr ? &self->window_ : nullptr;
  }
};

namespace {

EditorWindow* window_of(const clap_plugin_t* p) noexcept;

constexpr clap_plugin_gui_t kGui{
    [](const clap_plugin_t* p, const char* api, bool is_floating) {
      const EditorWindow* w = window_of(p);
      return w != nullptr && w->is_api_supported(api, is_floating);
    },
    [](const clap_plugin_t* p, const char** api, bool* is_floating) {
      const EditorWindow* w = window_of(p);
      return w != nullptr && api != nullptr && is_floating != nullptr && w->get_preferred_api(api, is_floating);
    },
    [](const clap_plugin_t* p, const char* api, bool is_floating) {
      EditorWindow* w = window_of(p);
      return w != nullptr && w->create(api, is_floating);
    },
    [](const clap_plugin_t* p) {
      if (EditorWindow* w = window_of(p)) w->destroy();
    },
    [](const clap_plugin_t* p, double scale) {
      EditorWindow* w = window_of(p);
      return w != nullptr && w->set_scale(scale);
    },
    [](const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
      const EditorWindow* w = window_of(p);
      return w != nullptr && w->get_size(width, height);
    },
    // can_resize, get_resize_hints, adjust_size: the host never resizes the editor itself.
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
    [](const clap_plugin_t*, uint32_t*, uint32_t*) { return false; },
    [](const clap_plugin_t* p, uint32_t width, uint32_t height) {
      EditorWindow* w = window_of(p);
      return w != nullptr && w->set_size(width, height);
    },
    [](const clap_plugin_t* p, const clap_window_t* window) {
      EditorWindow* w = window_of(p);
      return w != nullptr && w->set_parent(window);
    },
    // set_transient, suggest_title, show, hide: the editor is embedded only.
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t*) { return false; },
};

constexpr clap_plugin_timer_support_t kTimerSupport{[](const clap_plugin_t* p, clap_id timer_id) {
  if (EditorWindow* w = window_of(p)) w->on_timer(timer_id);
}};

constexpr clap_plugin_posix_fd_support_t kPosixFdSupport{
    [](const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) {
      if (EditorWindow* w = window_of(p)) w->on_fd(fd, flags);
    }};

constexpr sarnet_frame_readback_t kFrameReadback{
    [](const clap_plugin_t* p, uint8_t* rgba, uint64_t capacity, uint32_t* width, uint32_t* height) {
      EditorWindow* w = window_of(p);
      common::ui::FrameImage image;
      if (w == nullptr || width == nullptr || height == nullptr || !w->read_frame(image)) return false;
      *width = image.width;
      *height = image.height;
      if (rgba != nullptr && capacity >= image.rgba.size()) {
        std::memcpy(rgba, image.rgba.data(), image.rgba.size());
      }
      return true;
    }};

bool same_id(const char* a, const char* b) noexcept { return a != nullptr && std::strcmp(a, b) == 0; }

bool test_hooks_enabled() noexcept {
  const char* v = std::getenv(SARNET_TEST_HOOKS_VARIABLE);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

EditorWindow* window_of(const clap_plugin_t* p) noexcept { return HostGui::window(p); }

}  // namespace

const void* HostBoundary::gui_extension(const char* id) noexcept {
  if (same_id(id, CLAP_EXT_GUI)) return &kGui;
  if (window_needs_host_loop()) {
    if (same_id(id, CLAP_EXT_TIMER_SUPPORT)) return &kTimerSupport;
    if (same_id(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &kPosixFdSupport;
  }
  if (same_id(id, SARNET_EXT_FRAME_READBACK) && test_hooks_enabled()) return &kFrameReadback;
  return nullptr;
}

}  // namespace sarnet
