// "clap.gui" and what the editor window needs from the host's loop on Linux ("clap.timer-
// support" for its frame tick, "clap.posix-fd-support" for its X connection); the window
// itself is EditorWindow, below the format.
#include <cstdlib>
#include <cstring>

#include "sarnet/host/clap_editor_loop.h"
#include "sarnet/host/frame_readback.h"
#include "sarnet/boundary/guarded.h"
#include "sarnet/host/host_boundary.h"

namespace sarnet {

struct HostGui {
  static EditorWindow* window(const clap_plugin_t* p) noexcept {
    HostBoundary* self = HostBoundary::from(p);
    return self != nullptr ? &self->window_ : nullptr;
  }
  static const ClapEditorLoop* loop(const clap_plugin_t* p) noexcept {
    HostBoundary* self = HostBoundary::from(p);
    return self != nullptr ? &self->editor_loop_ : nullptr;
  }
};

namespace {

EditorWindow* window_of(const clap_plugin_t* p) noexcept { return HostGui::window(p); }
bool same_id(const char* a, const char* b) noexcept { return a != nullptr && std::strcmp(a, b) == 0; }

bool api_supported(const EditorWindow& w, const char* api, bool is_floating) noexcept {
  return !is_floating && same_id(api, system_window_api()) && w.usable();
}

bool set_parent(EditorWindow& w, const clap_window_t* window) {
  if (window == nullptr || window->ptr == nullptr) return false;
  if (!same_id(window->api, system_window_api()) && window->api != nullptr) return false;
  const uintptr_t parent =
      window_needs_host_loop() ? static_cast<uintptr_t>(window->x11) : reinterpret_cast<uintptr_t>(window->win32);
  return w.open(parent);
}

// Every entry is noexcept and runs what can allocate through guarded(): a failure (out of
// memory while making the editor or drawing a frame) is the call's false result, never an
// exception into the host.
constexpr clap_plugin_gui_t kGui{
    [](const clap_plugin_t* p, const char* api, bool is_floating) noexcept {
      const EditorWindow* w = window_of(p);
      return w != nullptr && api_supported(*w, api, is_floating);
    },
    [](const clap_plugin_t* p, const char** api, bool* is_floating) noexcept {
      if (window_of(p) == nullptr || (api == nullptr && is_floating == nullptr)) return false;
      if (api != nullptr) *api = system_window_api();
      if (is_floating != nullptr) *is_floating = false;
      return true;
    },
    [](const clap_plugin_t* p, const char* api, bool is_floating) noexcept {
      EditorWindow* w = window_of(p);
      return w != nullptr && api_supported(*w, api, is_floating) && guarded(false, [&] { return w->create(); });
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
      if (w == nullptr || width == nullptr || height == nullptr) return false;
      const EditorSize px = w->pixel_size();
      *width = px.width;
      *height = px.height;
      return true;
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
      return w != nullptr && guarded(false, [&] { return set_parent(*w, window); });
    },
    // set_transient, suggest_title, show, hide: the editor is embedded only.
    [](const clap_plugin_t*, const clap_window_t*) noexcept { return false; },
    [](const clap_plugin_t*, const char*) noexcept {},
    [](const clap_plugin_t*) noexcept { return false; },
    [](const clap_plugin_t*) noexcept { return false; },
};

constexpr clap_plugin_timer_support_t kTimerSupport{[](const clap_plugin_t* p, clap_id timer_id) noexcept {
  EditorWindow* w = window_of(p);
  const ClapEditorLoop* loop = HostGui::loop(p);
  if (w != nullptr && loop->is_window_timer(timer_id)) guarded([&] { w->on_timer(); });
}};

constexpr clap_plugin_posix_fd_support_t kPosixFdSupport{
    [](const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) noexcept {
      if (EditorWindow* w = window_of(p)) guarded([&] { w->on_fd(fd); });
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

bool test_hooks_enabled() noexcept {
  const char* v = std::getenv(SARNET_TEST_HOOKS_VARIABLE);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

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
