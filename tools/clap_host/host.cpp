#include "clap_host/host.h"

#include <algorithm>

namespace tools::clap_host {

Host::Host(HostOptions options) : options_(options) {
  host_.clap_version = CLAP_VERSION;
  host_.host_data = this;
  host_.name = options_.name;
  host_.vendor = "Wendmark";
  host_.url = "";
  host_.version = "1";
  host_.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
    Host* t = self(h);
    t->extension_queries.emplace_back(id != nullptr ? id : "(null)");
    if (id == nullptr) return nullptr;
    const std::string s(id);
    if (s == CLAP_EXT_LATENCY && t->options_.latency) return &t->latency_ext_;
    if (s == CLAP_EXT_PARAMS && t->options_.params) return &t->params_ext_;
    if (s == CLAP_EXT_THREAD_CHECK && t->options_.thread_check) return &t->thread_check_ext_;
    if (s == CLAP_EXT_GUI && t->options_.gui) return &t->gui_ext_;
    if (s == CLAP_EXT_VOICE_INFO && t->options_.voice_info) return &t->voice_info_ext_;
    if (s == CLAP_EXT_TIMER_SUPPORT && t->options_.timer_support) return &t->timer_ext_;
    if (s == CLAP_EXT_POSIX_FD_SUPPORT && t->options_.posix_fd_support) return &t->fd_ext_;
    return nullptr;
  };
  host_.request_restart = [](const clap_host_t* h) { ++self(h)->restart_requests; };
  host_.request_process = [](const clap_host_t*) {};
  host_.request_callback = [](const clap_host_t*) {};
  latency_ext_.changed = [](const clap_host_t* h) {
    ++self(h)->latency_changed;
    if (self(h)->inside_activate) ++self(h)->latency_changed_inside_activate;
  };
  params_ext_.rescan = [](const clap_host_t* h, clap_param_rescan_flags flags) { self(h)->rescans.push_back(flags); };
  params_ext_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
  params_ext_.request_flush = [](const clap_host_t* h) { ++self(h)->flush_requests; };
  thread_check_ext_.is_main_thread = [](const clap_host_t* h) { return self(h)->options_.on_main_thread; };
  thread_check_ext_.is_audio_thread = [](const clap_host_t*) { return true; };
  gui_ext_.resize_hints_changed = [](const clap_host_t*) {};
  gui_ext_.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
    self(h)->resize_requests.emplace_back(w, hh);
    return true;
  };
  gui_ext_.request_show = [](const clap_host_t*) { return true; };
  gui_ext_.request_hide = [](const clap_host_t*) { return true; };
  gui_ext_.closed = [](const clap_host_t*, bool) {};
  voice_info_ext_.changed = [](const clap_host_t*) {};
  timer_ext_.register_timer = [](const clap_host_t* h, uint32_t period_ms, clap_id* id) {
    if (id == nullptr) return false;
    Host* t = self(h);
    *id = t->next_timer_id++;
    t->timers.push_back({*id, period_ms});
    return true;
  };
  timer_ext_.unregister_timer = [](const clap_host_t* h, clap_id id) {
    auto& list = self(h)->timers;
    const auto it = std::find_if(list.begin(), list.end(), [id](const Timer& t) { return t.id == id; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  };
  fd_ext_.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
    auto& list = self(h)->fds;
    if (std::find(list.begin(), list.end(), fd) != list.end()) return false;
    list.push_back(fd);
    return true;
  };
  fd_ext_.modify_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
    auto& list = self(h)->fds;
    return std::find(list.begin(), list.end(), fd) != list.end();
  };
  fd_ext_.unregister_fd = [](const clap_host_t* h, int fd) {
    auto& list = self(h)->fds;
    const auto it = std::find(list.begin(), list.end(), fd);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  };
}

bool activate(Host& host, const clap_plugin_t* plugin, double rate, uint32_t min_frames, uint32_t max_frames) {
  host.inside_activate = true;
  const bool ok = plugin->activate(plugin, rate, min_frames, max_frames);
  host.inside_activate = false;
  return ok;
}

}  // namespace tools::clap_host
