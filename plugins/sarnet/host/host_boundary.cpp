#include "sarnet/host/host_boundary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "sarnet/block_split.h"
#include "sarnet/host/editor_content.h"
#include "sarnet/host/clap_tables.h"
#include "sarnet/platform/diag_log.h"
#include "sarnet/host/host_events.h"
#include "sarnet/host/param_wire.h"
#include "common/dsp/filters/flush_to_zero.h"

namespace sarnet {
namespace {

bool same_id(const char* a, const char* b) noexcept { return a != nullptr && std::strcmp(a, b) == 0; }

template <class T>
const T* host_extension(const clap_host_t* host, const char* id) noexcept {
  if (host == nullptr || host->get_extension == nullptr) return nullptr;
  return static_cast<const T*>(host->get_extension(host, id));
}

bool readable(const clap_input_events_t* in) noexcept {
  return in != nullptr && in->size != nullptr && in->get != nullptr;
}

// The host's buffers for one block: the main output (holding the input, see bind_audio) and
// the sidechain, cut into pieces by offsetting the channel pointers.
struct BlockAudio {
  PieceAudio whole;

  PieceAudio slice(uint32_t begin, uint32_t end) const noexcept {
    PieceAudio p = whole;
    for (auto& c : p.main) c = c != nullptr ? c + begin : nullptr;
    for (auto& c : p.sidechain) c = c != nullptr ? c + begin : nullptr;
    p.frames = end - begin;
    return p;
  }
};

float* channel(const clap_audio_buffer_t& b, uint32_t c) noexcept {
  return b.data32 != nullptr && c < b.channel_count ? b.data32[c] : nullptr;
}

// The processing works in place on the main output, so the main input is copied there first
// unless the host already shares the buffers. Output channels without an input are silent.
BlockAudio bind_audio(const clap_process_t& p) noexcept {
  BlockAudio a;
  a.whole.frames = p.frames_count;
  const clap_audio_buffer_t* in = p.audio_inputs != nullptr && p.audio_inputs_count >= 1 ? &p.audio_inputs[0] : nullptr;
  const clap_audio_buffer_t* out =
      p.audio_outputs != nullptr && p.audio_outputs_count >= 1 ? &p.audio_outputs[0] : nullptr;
  if (out != nullptr) {
    a.whole.main_channels = std::min<uint32_t>(out->channel_count, 2);
    for (uint32_t c = 0; c < out->channel_count; ++c) {
      float* dst = channel(*out, c);
      if (dst == nullptr) continue;
      const float* src = in != nullptr ? channel(*in, c) : nullptr;
      if (src == nullptr) {
        std::fill_n(dst, p.frames_count, 0.0f);
      } else if (src != dst) {
        std::memmove(dst, src, sizeof(float) * p.frames_count);
      }
      if (c < 2) a.whole.main[c] = dst;
    }
  }
  if (p.audio_inputs != nullptr && p.audio_inputs_count >= 2) {
    const clap_audio_buffer_t& side = p.audio_inputs[1];
    a.whole.has_sidechain = true;
    a.whole.sidechain_channels = side.channel_count;
    for (uint32_t c = 0; c < 2; ++c) a.whole.sidechain[c] = channel(side, c);
  }
  return a;
}

}  // namespace

// ---- trampolines: check the pointers, forward, turn failures into false or null ----

struct HostBoundary::Callbacks {
  static bool init(const clap_plugin_t* p) {
    auto* self = from(p);
    return self != nullptr && self->init();
  }
  static void destroy(const clap_plugin_t* p) { delete from(p); }
  static bool activate(const clap_plugin_t* p, double rate, uint32_t min_frames, uint32_t max_frames) {
    auto* self = from(p);
    return self != nullptr && self->activate(rate, min_frames, max_frames);
  }
  static void deactivate(const clap_plugin_t* p) {
    if (auto* self = from(p)) self->deactivate();
  }
  static bool start_processing(const clap_plugin_t* p) {
    auto* self = from(p);
    return self != nullptr && self->start_processing();
  }
  static void stop_processing(const clap_plugin_t* p) {
    if (auto* self = from(p)) self->stop_processing();
  }
  static void reset(const clap_plugin_t* p) {
    if (auto* self = from(p)) self->reset();
  }
  static clap_process_status process(const clap_plugin_t* p, const clap_process_t* process) {
    auto* self = from(p);
    if (self == nullptr || process == nullptr) return CLAP_PROCESS_ERROR;
    return self->process(*process);
  }
  static const void* get_extension(const clap_plugin_t* p, const char* id) {
    auto* self = from(p);
    return self != nullptr ? self->get_extension(id) : nullptr;
  }
  static void on_main_thread(const clap_plugin_t*) {}

  // clap.audio-ports
  static uint32_t audio_ports_count(const clap_plugin_t* p, bool is_input) {
    if (from(p) == nullptr) return 0;
    return is_input ? kAudioInputPorts : kAudioOutputPorts;
  }
  static bool audio_ports_get(const clap_plugin_t* p, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
    auto* self = from(p);
    return self != nullptr && info != nullptr && audio_port_info(self->layout_, index, is_input, *info);
  }

  // clap.audio-ports-config
  static uint32_t configs_count(const clap_plugin_t* p) { return from(p) != nullptr ? kLayoutCount : 0; }
  static bool configs_get(const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config) {
    return from(p) != nullptr && config != nullptr && audio_ports_config(index, *config);
  }
  static bool configs_select(const clap_plugin_t* p, clap_id id) {
    auto* self = from(p);
    // The layout is fixed while active; the next activation builds the engine for it.
    if (self == nullptr || id >= kLayoutCount || self->active_) return false;
    self->layout_ = static_cast<Layout>(id);
    return true;
  }

  // clap.note-ports
  static uint32_t note_ports_count(const clap_plugin_t* p, bool is_input) {
    return from(p) != nullptr && is_input ? 1u : 0u;
  }
  static bool note_ports_get(const clap_plugin_t* p, uint32_t index, bool is_input, clap_note_port_info_t* info) {
    return from(p) != nullptr && info != nullptr && note_port_info(index, is_input, *info);
  }

  // clap.params
  static uint32_t params_count(const clap_plugin_t* p) { return from(p) != nullptr ? kParamCount : 0; }
  static bool params_get_info(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
    return from(p) != nullptr && info != nullptr && param_wire_info(index, *info);
  }
  static bool params_get_value(const clap_plugin_t* p, clap_id id, double* value) {
    auto* self = from(p);
    const auto index = param_index_of_clap_id(id);
    if (self == nullptr || value == nullptr || !index) return false;
    *value = to_wire(*index, self->params_->normalized(*index));
    return true;
  }
  static bool params_value_to_text(const clap_plugin_t* p, clap_id id, double value, char* out, uint32_t capacity) {
    const auto index = param_index_of_clap_id(id);
    return from(p) != nullptr && index && wire_value_to_text(*index, value, out, capacity);
  }
  static bool params_text_to_value(const clap_plugin_t* p, clap_id id, const char* text, double* value) {
    const auto index = param_index_of_clap_id(id);
    if (from(p) == nullptr || !index || value == nullptr) return false;
    const auto v = wire_text_to_value(*index, text);
    if (!v) return false;
    *value = *v;
    return true;
  }
  static void params_flush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
    if (auto* self = from(p)) self->flush(in, out);
  }

  // clap.latency
  static uint32_t latency_get(const clap_plugin_t* p) {
    auto* self = from(p);
    return self != nullptr ? self->latency_.load() : 0;
  }

  // clap.tail
  static uint32_t tail_get(const clap_plugin_t* p) {
    auto* self = from(p);
    return self != nullptr && self->keep_alive_.load() ? std::numeric_limits<uint32_t>::max() : 0;
  }

  // clap.render
  static bool render_hard_realtime(const clap_plugin_t*) { return false; }
  static bool render_set(const clap_plugin_t* p, clap_plugin_render_mode mode) {
    auto* self = from(p);
    if (self == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)) return false;
    self->render_mode_.store(mode);
    return true;
  }

  // clap.remote-controls/2: no pages.
  static uint32_t remote_count(const clap_plugin_t*) { return 0; }
  static bool remote_get(const clap_plugin_t*, uint32_t, clap_remote_controls_page_t*) { return false; }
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

const clap_plugin_t* HostBoundary::create(const clap_host_t* host) {
  if (host == nullptr) return nullptr;
  auto* self = new HostBoundary(host);
  return &self->clap_;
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
      window_(editor_host_, *editor_, *link_, [this]() -> std::unique_ptr<common::ui::ShellClient> {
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
  editor_host_ = {host_, host_ext_.gui, host_ext_.timer_support, host_ext_.posix_fd_support};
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
  SarnetPlugin::Prepared prepared = plugin_.prepare(layout_, sample_rate);
  if (prepared.engine == nullptr) {
    diag::warn(std::string(why) + " at " + std::to_string(sample_rate) + " Hz refused: " + prepared.error);
    return false;
  }
  const uint64_t latency = prepared.engine->latency();
  std::unique_ptr<core::Engine> old;  // dropped after the lock is released
  {
    const std::lock_guard<std::mutex> hold(lock_);
    old = plugin_.install(std::move(prepared));
    if (reset_after) plugin_.reset();
  }
  report_latency(latency);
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

void HostBoundary::reset() {
  const std::lock_guard<std::mutex> hold(lock_);
  plugin_.reset();
}

void HostBoundary::apply_param_event(const clap_event_header_t* e) noexcept {
  if (const auto* v = as_param_value(e)) {
    const auto index = param_index_of_clap_id(v->param_id);
    if (index && std::isfinite(v->value)) params_->set_normalized(*index, from_wire(*index, v->value));
  } else if (const auto* m = as_param_mod(e)) {
    const auto index = param_index_of_clap_id(m->param_id);
    if (index && std::isfinite(m->amount)) params_->set_modulation(*index, from_wire(*index, m->amount));
  }
}

clap_process_status HostBoundary::process(const clap_process_t& p) {
  const common::dsp::FlushToZeroGuard ftz;
  const BlockAudio audio = bind_audio(p);
  const clap_input_events_t* in = readable(p.in_events) ? p.in_events : nullptr;
  const uint32_t count = in != nullptr ? in->size(in) : 0;
  const auto event = [&](uint32_t k) { return in->get(in, k); };

  // The plug-in lock: a state load swaps the engine under it, holding it only for the swap.
  const std::lock_guard<std::mutex> hold(lock_);
  ProcessStatus status = ProcessStatus::Normal;
  note_count_ = 0;
  split_block(
      p.frames_count, count, [&](uint32_t k) { return classify_event(event(k)); },
      [&](uint32_t k) { apply_param_event(event(k)); },
      [&](uint32_t k, uint32_t rel) {
        const auto note = decode_note(event(k));
        if (note && note_count_ < kMaxNotesPerPiece) {
          notes_[note_count_] = *note;
          notes_[note_count_].time = rel;
          ++note_count_;
        }
      },
      [&](uint32_t begin, uint32_t end) {
        status = plugin_.process(audio.slice(begin, end), {notes_.data(), note_count_});
        note_count_ = 0;
      });
  emit_gestures(p.out_events);
  keep_alive_.store(status == ProcessStatus::KeepAlive);
  return status == ProcessStatus::KeepAlive ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
}

void HostBoundary::flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
  if (readable(in)) {
    const uint32_t n = in->size(in);
    for (uint32_t k = 0; k < n; ++k) apply_param_event(in->get(in, k));
  }
  emit_gestures(out);
}

void HostBoundary::emit_gestures(const clap_output_events_t* out) noexcept {
  if (out == nullptr || out->try_push == nullptr) return;
  if (draining_.exchange(true, std::memory_order_acquire)) return;  // the other caller is draining
  GestureEvent g;
  while (gestures_.pop(g)) {
    const clap_id id = param_clap_id(param_info(g.index).id);
    if (g.kind == GestureEvent::Kind::Value) {
      clap_event_param_value_t v{};
      v.header = {sizeof(v), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
      v.param_id = id;
      v.note_id = -1;
      v.port_index = -1;
      v.channel = -1;
      v.key = -1;
      v.value = to_wire(g.index, g.normalized);
      out->try_push(out, &v.header);
    } else {
      clap_event_param_gesture_t e{};
      const uint16_t type = g.kind == GestureEvent::Kind::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                 : CLAP_EVENT_PARAM_GESTURE_END;
      e.header = {sizeof(e), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
      e.param_id = id;
      out->try_push(out, &e.header);
    }
  }
  draining_.store(false, std::memory_order_release);
}

void HostBoundary::queue_gesture(const GestureEvent& e) noexcept {
  if (e.index >= kParamCount) return;
  gestures_.push(e);
  // While processing, the next block carries the events; otherwise the host must call flush.
  if (!processing_.load() && host_ext_.params != nullptr && host_ext_.params->request_flush != nullptr) {
    host_ext_.params->request_flush(host_);
  }
}

void HostBoundary::gesture_begin(uint32_t index) noexcept { queue_gesture({GestureEvent::Kind::Begin, index, 0.0f}); }
void HostBoundary::gesture_value(uint32_t index, float normalized) noexcept {
  queue_gesture({GestureEvent::Kind::Value, index, normalized});
}
void HostBoundary::gesture_end(uint32_t index) noexcept { queue_gesture({GestureEvent::Kind::End, index, 0.0f}); }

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
