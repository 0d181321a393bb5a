#pragma once
// One instance of the built module with its editor as a host opens it: the module's "clap.gui"
// on a window of the test host's own, the host loop that drives it, and the frame read-back
// hook. Shared by the module's editor checks and the screenshot tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sarnet/built_module.h"
#include "clap_host/events.h"
#include "clap_host/host.h"
#include "clap_host/streams.h"
#include "sarnet/host/frame_readback.h"
#include "support/gui_window.h"

namespace test {

class EditorSession {
 public:
  explicit EditorSession(tools::clap_host::HostOptions options = {}) : host(options) {
    const clap_plugin_factory_t* f = built_module().factory();
    plugin = f->create_plugin(f, host.host(), kPluginId);
    if (plugin != nullptr && !plugin->init(plugin)) {
      plugin->destroy(plugin);
      plugin = nullptr;
    }
    if (plugin != nullptr) gui = tools::clap_host::extension<clap_plugin_gui_t>(plugin, CLAP_EXT_GUI);
  }
  ~EditorSession() {
    if (plugin != nullptr) plugin->destroy(plugin);
  }
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  const char* api() const {
    const char* a = nullptr;
    bool floating = true;
    return gui->get_preferred_api(plugin, &a, &floating) ? a : nullptr;
  }
  clap_window_t parent() const { return window->clap_window(); }

  // create, a host window of get_size, set_parent. False (with a message) when any fails.
  bool open() {
    uint32_t w = 0, h = 0;
    if (!gui->create(plugin, api(), false) || !gui->get_size(plugin, &w, &h)) return false;
    std::string error;
    window = HostWindow::open(w, h, error);
    if (window == nullptr) {
      ADD_FAILURE() << error;
      return false;
    }
    const clap_window_t p = parent();
    return gui->set_parent(plugin, &p);
  }
  void run(int ms) { window->run(host, plugin, ms); }

  // The next frame, drawn now and read from the GL back buffer.
  bool read_frame(Image& out) const {
    const auto* hook = tools::clap_host::extension<sarnet_frame_readback_t>(plugin, SARNET_EXT_FRAME_READBACK);
    if (hook == nullptr) return false;
    uint32_t w = 0, h = 0;
    if (!hook->read(plugin, nullptr, 0, &w, &h)) return false;
    out.width = w;
    out.height = h;
    out.rgba.assign(size_t{w} * h * 4, 0);
    return hook->read(plugin, out.rgba.data(), out.rgba.size(), &w, &h) && w == out.width && h == out.height;
  }
  // Frames the editor window drew by itself since it opened (read-backs not counted).
  uint64_t frames_drawn() const {
    const auto* hook = tools::clap_host::extension<sarnet_frame_readback_t>(plugin, SARNET_EXT_FRAME_READBACK);
    return hook != nullptr ? hook->frames_drawn(plugin) : 0;
  }
  // What the screen shows where it can be read (Linux), else the read-back frame.
  bool screenshot(Image& out) { return window->capture(out) || read_frame(out); }

  tools::clap_host::Host host;
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_gui_t* gui = nullptr;
  std::unique_ptr<HostWindow> window;
};

}  // namespace test
