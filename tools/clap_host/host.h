#pragma once
// The host object handed to a plug-in. Its extensions can be switched off one by one, and it
// records what the plug-in asked of it, so a test can check the calls and a tool can ignore them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/clap/clap.h"

namespace tools::clap_host {

struct HostOptions {
  bool latency = true;
  bool params = true;
  bool thread_check = true;
  bool on_main_thread = true;  // what the thread check answers when asked about the main thread
  bool gui = true;
  bool voice_info = true;
  bool timer_support = true;
  bool posix_fd_support = true;
  const char* name = "sarnet-clap-host";  // what the plug-in reads as clap_host.name
};

// Main thread: every callback records and returns at once; thread checks answer yes to both
// unless the options say otherwise.
class Host {
 public:
  explicit Host(HostOptions options = {});
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  const clap_host_t* host() const { return &host_; }

  std::vector<std::string> extension_queries;
  int latency_changed = 0;
  int latency_changed_inside_activate = 0;
  int restart_requests = 0;
  int flush_requests = 0;
  std::vector<clap_param_rescan_flags> rescans;
  std::vector<std::pair<uint32_t, uint32_t>> resize_requests;
  bool inside_activate = false;  // set by activate() below

  // Timers and file descriptors the plug-in registered and has not unregistered; the host's
  // loop (tests/support/gui_window.h) runs them.
  struct Timer {
    clap_id id;
    uint32_t period_ms;
  };
  std::vector<Timer> timers;
  std::vector<int> fds;
  clap_id next_timer_id = 1;

 private:
  static Host* self(const clap_host_t* h) { return static_cast<Host*>(h->host_data); }
  HostOptions options_;
  clap_host_t host_{};
  clap_host_latency_t latency_ext_{};
  clap_host_params_t params_ext_{};
  clap_host_thread_check_t thread_check_ext_{};
  clap_host_gui_t gui_ext_{};
  clap_host_voice_info_t voice_info_ext_{};
  clap_host_timer_support_t timer_ext_{};
  clap_host_posix_fd_support_t fd_ext_{};
};

// Calls plugin->activate with the host marked as being inside activate.
bool activate(Host& host, const clap_plugin_t* plugin, double rate, uint32_t min_frames = 1,
              uint32_t max_frames = 4096);

// Looks up a plug-in extension by id.
template <class T>
const T* extension(const clap_plugin_t* plugin, const char* id) {
  return static_cast<const T*>(plugin->get_extension(plugin, id));
}

}  // namespace tools::clap_host
