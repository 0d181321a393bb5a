#include "sarnet/host/host_boundary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "sarnet/boundary/editor_content.h"
#include "sarnet/host/clap_tables.h"
#include "sarnet/boundary/guarded.h"
#include "sarnet/boundary/lifecycle.h"
#include "sarnet/platform/diag_log.h"
#include "sarnet/host/host_events.h"
#include "sarnet/host/param_wire.h"

namespace sarnet {
namespace {

bool same_id(const char* a, const char* b) noexcept { return a != nullptr && std::strcmp(a, b) == 0; }

template <class T>
const T* host_extension(const clap_host_t* host, const char* id) noexcept {
  if (host == nullptr || host->get_extension == nullptr) return nullptr;
  return static_cast<const T*>(host->get_extension(host, id));
}

}  // namespace

// ---- trampolines: check the pointers, forward, turn failures into false or null ----

struct HostBoundary::Callbacks {
  static bool init(const clap_plugin_t* p) noexcept {
    auto* self = from(p);
    return self != nullptr && guarded(false, [&] { return self->init(); });
  }
  static void destroy(const clap_plugin_t* p) noexcept { delete from(p); }
  static bool activate(const clap_plugin_t* p, double rate, uint32_t min_frames, uint32_t max_frames) noexcept {
    auto* self = from(p);
    return self != nullptr && guarded(false, [&] { return self->activate(rate, min_frames, max_frames); });
  }
  static void deactivate(const clap_plugin_t* p) noexcept {
    if (auto* self = from(p))
      guarded(false, [&] {
        self->deactivate();
        return true;
      });
  }
  static bool start_processing(const clap_plugin_t* p) noexcept {
    auto* self = from(p);
    return self != nullptr && self->start_processing();
  }
  static void stop_processing(const clap_plugin_t* p) noexcept {
    if (auto* self = from(p)) self->stop_processing();
  }
  static void reset(const clap_plugin_t* p) noexcept {
    if (auto* self = from(p)) self->reset();
  }
  static clap_process_status process(const clap_plugin_t* p, const clap_process_t* process) noexcept {
    auto* self = from(p);
    if (self == nullptr || process == nullptr) return CLAP_PROCESS_ERROR;
    return self->process(*process);
  }
  static const void* get_extension(const clap_plugin_t* p, const char* id) noexcept {
    auto* self = from(p);
    return self != nullptr ? self->get_extension(id) : nullptr;
  }
  static void on_main_thread(const clap_plugin_t*) noexcept {}

  // clap.audio-ports
  static uint32_t audio_ports_count(const clap_plugin_t* p, bool is_input) noexcept {
    if (from(p) == nullptr) return 0;
    return is_input ? kAudioInputPorts : kAudioOutputPorts;
  }
  static bool audio_ports_get(const clap_plugin_t* p, uint32_t index, bool is_input,
                              clap_audio_port_info_t* info) noexcept {
    auto* self = from(p);
    return self != nullptr && info != nullptr && audio_port_info(self->layout_, index, is_input, *info);
  }

  // clap.audio-ports-config
  static uint32_t configs_count(const clap_plugin_t* p) noexcept { return from(p) != nullptr ? kLayoutCount : 0; }
  static bool configs_get(const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config) noexcept {
    return from(p) != nullptr && config != nullptr && audio_ports_config(index, *config);
  }
  static bool configs_select(const clap_plugin_t* p, clap_id id) noexcept {
    auto* self = from(p);
    // The layout is fixed while active; the next activation builds the engine for it.
    if (self == nullptr || id >= kLayoutCount || self->active_) return false;
    self->layout_ = static_cast<Layout>(id);
    return true;
  }

  // clap.note-ports
  static uint32_t note_ports_count(const clap_plugin_t* p, bool is_input) noexcept {
    return from(p) != nullptr && is_input ? 1u : 0u;
  }
  static bool note_ports_get(const clap_plugin_t* p, uint32_t index, bool is_input,
                             clap_note_port_info_t* info) noexcept {
    return from(p) != nullptr && info != nullptr && note_port_info(index, is_input, *info);
  }

  // clap.params
  static uint32_t params_count(const clap_plugin_t* p) noexcept { return from(p) != nullptr ? kParamCount : 0; }
  static bool params_get_info(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) noexcept {
    return from(p) != nullptr && info != nullptr && param_wire_info(index, *info);
  }
  static bool params_get_value(const clap_plugin_t* p, clap_id id, double* value) noexcept {
    auto* self = from(p);
    const auto index = param_index_of_clap_id(id);
    if (self == nullptr || value == nullptr || !index) return false;
    *value = to_wire(*index, self->params_->normalized(*index));
    return true;
  }
  static bool params_value_to_text(const clap_plugin_t* p, clap_id id, double value, char* out,
                                   uint32_t capacity) noexcept {
    const auto index = param_index_of_clap_id(id);
    return from(p) != nullptr && index &&
           guarded(false, [&] { return wire_value_to_text(*index, value, out, capacity); });
  }
  static bool params_text_to_value(const clap_plugin_t* p, clap_id id, const char* text, double* value) noexcept {
    const auto index = param_index_of_clap_id(id);
    if (from(p) == nullptr || !index || value == nullptr) return false;
    const auto v = guarded(std::optional<double>{}, [&] { return wire_text_to_value(*index, text); });
    if (!v) return false;
    *value = *v;
    return true;
  }
  static void params_flush(const clap_plugin_t* p, const clap_input_events_t* in,
                           const clap_output_events_t* out) noexcept {
    if (auto* self = from(p)) self->flush(in, out);
  }

  // clap.latency
  static uint32_t latency_get(const clap_plugin_t* p) noexcept {
    auto* self = from(p);
    return self != nullptr ? self->latency_.load() : 0;
  }

  // clap.tail
  static uint32_t tail_get(const clap_plugin_t* p) noexcept {
    auto* self = from(p);
    return self != nullptr && self->keep_alive_.load() ? std::numeric_limits<uint32_t>::max() : 0;
  }

  // clap.render
  static bool render_hard_realtime(const clap_plugin_t*) noexcept { return false; }
  static bool render_set(const clap_plugin_t* p, clap_plugin_render_mode mode) noexcept {
    auto* self = from(p);
    if (self == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)) return false;
    self->render_mode_.store(mode);
    return true;
  }

  // clap.remote-controls/2: no pages.
  static uint32_t remote_count(const clap_plugin_t*) noexcept { return 0; }
  static bool remote_get(const clap_plugin_t*, uint32_t, clap_remote_controls_page_t*) noexcept { return false; }
};

namespace {

using C = HostBoundary::Callbacks;

constexpr clap_plugin_audio_ports_t kAudioPorts{C::audio_ports_count, C::audio_ports_get};
constexpr clap_plugin_audio_ports_config_t kAudioPortsConfig{C::configs_count, C::configs_get, C::configs_select};
constexpr clap_plugin_note_ports_t kNotePorts{C::note_ports_count, C::note_ports_get};
constexpr clap_plugin_params_t kParams{C::params_count,         C::params_get_info,      C::params_get_value,
                                       C::params_value_to_text, C::params_text_to_value, C::params_flush};
constexpr clap_plugin_latency_t kLatency{C::latency_get};
constexpr clap_plugin_tail_t kTail{C::tail_get};
constexpr clap_plugin_render_t kRender{C::render_hard_realtime, C::render_set};
constexpr clap_plugin_remote_controls_t kRemoteControls{C::remote_count, C::remote_get};

}  // namespace

// ---- the instance ----

const clap_plugin_t* HostBoundary::create(const clap_host_t* host) noexcept {
  if (host == nullptr) return nullptr;
  // guarded() turns a failed allocation into a null plug-in.
  return guarded<const clap_plugin_t*>(nullptr, [host] {
    // NOLINTNEXTLINE(bugprone-unhandled-exception-at-new)
    return &(new HostBoundary(host))->clap_;
  });
}

HostBoundary* HostBoundary::from(const clap_plugin_t* plugin) noexcept {
  return plugin != nullptr ? static_cast<HostBoundary*>(plugin->plugin_data) : nullptr;
}

HostBoundary::HostBoundary(const clap_host_t* host)
    : host_(host),
      params_(std::make_shared<SarnetParams>()),
      link_(std::make_shared<EditorLink>()),
      editor_(std::make_shared<EditorState>()),
      plugin_(params_, link_, editor_),
      window_(editor_loop_, *editor_, *link_, [this]() -> std::unique_ptr<common::ui::ShellClient> {
        const EditorMaker make = editor_maker();
        if (make == nullptr) return nullptr;
        return make({params_, link_, editor_});
      }) {
  clap_.desc = &plugin_descriptor();
  clap_.plugin_data = this;
  clap_.init = C::init;
  clap_.destroy = C::destroy;
  clap_.activate = C::activate;
  clap_.deactivate = C::deactivate;
  clap_.start_processing = C::start_processing;
  clap_.stop_processing = C::stop_processing;
  clap_.reset = C::reset;
  clap_.process = C::process;
  clap_.get_extension = C::get_extension;
  clap_.on_main_thread = C::on_main_thread;
}

HostBoundary::~HostBoundary() { params_->set_gesture_sink(nullptr); }

bool HostBoundary::init() {
  host_ext_.gui = host_extension<clap_host_gui_t>(host_, CLAP_EXT_GUI);
  host_ext_.latency = host_extension<clap_host_latency_t>(host_, CLAP_EXT_LATENCY);
  host_ext_.params = host_extension<clap_host_params_t>(host_, CLAP_EXT_PARAMS);
  host_ext_.voice_info = host_extension<clap_host_voice_info_t>(host_, CLAP_EXT_VOICE_INFO);
  host_ext_.thread_check = host_extension<clap_host_thread_check_t>(host_, CLAP_EXT_THREAD_CHECK);
  host_ext_.timer_support = host_extension<clap_host_timer_support_t>(host_, CLAP_EXT_TIMER_SUPPORT);
  host_ext_.posix_fd_support = host_extension<clap_host_posix_fd_support_t>(host_, CLAP_EXT_POSIX_FD_SUPPORT);
  editor_loop_.bind({host_, host_ext_.gui, host_ext_.timer_support, host_ext_.posix_fd_support});
  params_->set_gesture_sink(this);
  return true;
}

bool HostBoundary::on_main_thread() const noexcept {
  const auto* tc = host_ext_.thread_check;
  return tc == nullptr || tc->is_main_thread == nullptr || tc->is_main_thread(host_);
}

void HostBoundary::check_main_thread(const char* call) const {
  if (!on_main_thread()) diag::warn(std::string(call) + " called outside the host's main thread");
}

bool HostBoundary::activate(double sample_rate, uint32_t, uint32_t) {
  check_main_thread("activate");
  if (!rebuild_engine(sample_rate, false, "activation")) return false;
  active_ = true;
  sample_rate_ = sample_rate;
  return true;
}

bool HostBoundary::rebuild_engine(double sample_rate, bool reset_after, const char* why) {
  const SarnetPlugin::InitResult r = sarnet::rebuild_engine(plugin_, layout_, sample_rate, reset_after, why);
  if (r.error != nullptr) return false;
  report_latency(r.latency);
  return true;
}

void HostBoundary::deactivate() {
  check_main_thread("deactivate");
  active_ = false;
}

void HostBoundary::report_latency(uint64_t latency) {
  const auto v = static_cast<uint32_t>(std::min<uint64_t>(latency, std::numeric_limits<uint32_t>::max()));
  if (latency_.exchange(v) == v) return;
  if (processing_.load()) {
    if (host_->request_restart != nullptr) host_->request_restart(host_);
  } else if (host_ext_.latency != nullptr && host_ext_.latency->changed != nullptr) {
    host_ext_.latency->changed(host_);
  }
}

bool HostBoundary::start_processing() {
  processing_.store(true);
  keep_alive_.store(false);
  reset();
  return true;
}

void HostBoundary::stop_processing() { processing_.store(false); }

void HostBoundary::reset() noexcept { plugin_.reset(); }

const void* HostBoundary::get_extension(const char* id) const noexcept {
  if (same_id(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
  if (same_id(id, CLAP_EXT_AUDIO_PORTS_CONFIG)) return &kAudioPortsConfig;
  if (same_id(id, CLAP_EXT_NOTE_PORTS)) return &kNotePorts;
  if (same_id(id, CLAP_EXT_PARAMS)) return &kParams;
  if (same_id(id, CLAP_EXT_LATENCY)) return &kLatency;
  if (same_id(id, CLAP_EXT_TAIL)) return &kTail;
  if (same_id(id, CLAP_EXT_RENDER)) return &kRender;
  if (same_id(id, CLAP_EXT_REMOTE_CONTROLS)) return &kRemoteControls;
  if (same_id(id, CLAP_EXT_STATE)) return &state_extension();
  return gui_extension(id);
}

}  // namespace sarnet
