// "clap.gui" and what the editor window needs from the host's loop on Linux ("clap.timer-
// support" for its frame tick, "clap.posix-fd-support" for its X connection); the window
// itself is EditorWindow.
#include <cstdlib>
#include <cstring>

#include "sarnet/host/frame_readback.h"
#include "sarnet/host/guarded.h"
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

// Every entry is noexcept and runs what can allocate through guarded(): a failure (out of
// memory while making the editor or drawing a frame) is the call's false result, never an
// exception into the host.
constexpr clap_plugin_gui_t kGui{
    [](const clap_plugin_t* p, const char* api, bool is_floating) noexcept {
      const EditorWindow* w = window_of(p);
      return w != nullptr && w->is_api_supported(api, is_floating);
    },
    [](const clap_plugin_t* p, const char** api, bool* is_floating) noexcept {
      const EditorWindow* w = window_of(p);
      return w != nullptr && api != nullptr && is_floating != nullptr && w->get_preferred_api(api, is_floating);
    },
    [](const clap_plugin_t* p, const char* api, bool is_floating) noexcept {
      EditorWindow* w = window_of(p);
      return w != nullptr && guarded(false, [&] { return w->create(api, is_floating); });
    },
    [](const clap_plugin_t* p) noexcept {
      if (EditorWindow* w = window_of(p)) guarded([w] { w->destroy(); });
    },
    [](const clap_plugin_t* p, double scale) noexcept {
      EditorWindow* w = window_of(p);
      return w != nullptr && guarded(false, [&] { return w->set_scale(scale); });
    },
    [](const clap_plugin_t* p, uint32_t* width, uint32_t* height) noexcept {
      const EditorWindow* w = window_of(p);
      return w != nullptr && w->get_size(width, height);
    },
    // can_resize, get_resize_hints, adjust_size: the host never resizes the editor itself.
    [](const clap_plugin_t*) noexcept { return false; },
    [](const clap_plugin_t*, clap_gui_resize_hints_t*) noexcept { return false; },
    [](const clap_plugin_t*, uint32_t*, uint32_t*) noexcept { return false; },
    [](const clap_plugin_t* p, uint32_t width, uint32_t height) noexcept {
      EditorWindow* w = window_of(p);
      return w != nullptr && guarded(false, [&] { return w->set_size(width, height); });
    },
    [](const clap_plugin_t* p, const clap_window_t* window) noexcept {
      EditorWindow* w = window_of(p);
      return w != nullptr && guarded(false, [&] { return w->set_parent(window); });
    },
    // set_transient, suggest_title, show, hide: the editor is embedded only.
    [](const clap_plugin_t*, const clap_window_t*) noexcept { return false; },
    [](const clap_plugin_t*, const char*) noexcept {},
    [](const clap_plugin_t*) noexcept { return false; },
    [](const clap_plugin_t*) noexcept { return false; },
};

constexpr clap_plugin_timer_support_t kTimerSupport{[](const clap_plugin_t* p, clap_id timer_id) noexcept {
  if (EditorWindow* w = window_of(p)) guarded([&] { w->on_timer(timer_id); });
}};

constexpr clap_plugin_posix_fd_support_t kPosixFdSupport{
    [](const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) noexcept {
      if (EditorWindow* w = window_of(p)) guarded([&] { w->on_fd(fd, flags); });
    }};

bool read_back(const clap_plugin_t* p, uint8_t* rgba, uint64_t capacity, uint32_t* width, uint32_t* height) {
  EditorWindow* w = window_of(p);
  common::ui::FrameImage image;
  if (w == nullptr || width == nullptr || height == nullptr || !w->read_frame(image)) return false;
  *width = image.width;
  *height = image.height;
  if (rgba != nullptr && capacity >= image.rgba.size()) std::memcpy(rgba, image.rgba.data(), image.rgba.size());
  return true;
}

constexpr sarnet_frame_readback_t kFrameReadback{
    [](const clap_plugin_t* p, uint8_t* rgba, uint64_t capacity, uint32_t* width, uint32_t* height) noexcept {
      return guarded(false, [&] { return read_back(p, rgba, capacity, width, height); });
    },
    [](const clap_plugin_t* p) noexcept -> uint64_t {
      const EditorWindow* w = window_of(p);
      return w != nullptr ? w->frames_drawn() : 0;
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
