#include "sarnet/vst3/vst3_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/dsp/filters/flush_to_zero.h"
#include "sarnet/boundary/editor_content.h"
#include "sarnet/boundary/guarded.h"
#include "sarnet/boundary/lifecycle.h"
#include "sarnet/platform/diag_log.h"
#include "sarnet/vst3/vst3_params.h"
#include "sarnet/vst3/vst3_text.h"
#include "sarnet/vst3/vst3_view.h"

namespace sarnet {
namespace {

using namespace vst3;

// The buses: audio in "Input" (main) and "Kick" (sidechain), audio out "Output", event in
// "Note Input" (16 MIDI channels).
constexpr int32_t kAudioInputs = 2;
constexpr int32_t kAudioOutputs = 1;
constexpr int32_t kEventInputs = 1;
constexpr int32_t kMidiChannels = 16;

SpeakerArrangement arrangement_of(Layout layout) noexcept {
  return layout == Layout::MonoWithSidechain ? speaker::kMono : speaker::kStereo;
}

// A host stream as the state framing reads and writes it, in pieces the ABI's int32 holds.
int64_t stream_write(IBStream& s, const void* data, uint64_t size) noexcept {
  const auto n = static_cast<int32_t>(std::min<uint64_t>(size, std::numeric_limits<int32_t>::max()));
  int32_t done = 0;
  if (s.write(const_cast<void*>(data), n, &done) != kResultOk) return -1;
  return done;
}
int64_t stream_read(IBStream& s, void* data, uint64_t size) noexcept {
  const auto n = static_cast<int32_t>(std::min<uint64_t>(size, std::numeric_limits<int32_t>::max()));
  int32_t done = 0;
  if (s.read(data, n, &done) != kResultOk) return -1;
  return done;
}

template <class T>
bool answer(void** obj, T* face) noexcept {
  face->add_ref();
  *obj = face;
  return true;
}

}  // namespace

Vst3Plugin* Vst3Plugin::create() noexcept {
  // NOLINTNEXTLINE(bugprone-unhandled-exception-at-new)
  return guarded<Vst3Plugin*>(nullptr, [] { return new Vst3Plugin(); });
}

Vst3Plugin::Vst3Plugin()
    : params_(std::make_shared<SarnetParams>()),
      link_(std::make_shared<EditorLink>()),
      editor_(std::make_shared<EditorState>()),
      plugin_(params_, link_, editor_),
      window_(loop_, *editor_, *link_, [this]() -> std::unique_ptr<common::ui::ShellClient> {
        const EditorMaker make = editor_maker();
        if (make == nullptr) return nullptr;
        return make({params_, link_, editor_});
      }) {
  params_->set_gesture_sink(this);
}

Vst3Plugin::~Vst3Plugin() {
  params_->set_gesture_sink(nullptr);
  window_.destroy();
  if (handler_ != nullptr) handler_->release();
}

// ---- FUnknown ----

tresult Vst3Plugin::query_interface(const TUID iid, void** obj) noexcept {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  if (same_uid(iid, kFUnknownIid) || same_uid(iid, kIPluginBaseIid) || same_uid(iid, kIComponentIid)) {
    answer(obj, static_cast<IComponent*>(this));
  } else if (same_uid(iid, kIAudioProcessorIid)) {
    answer(obj, static_cast<IAudioProcessor*>(this));
  } else if (same_uid(iid, kIEditControllerIid)) {
    answer(obj, static_cast<IEditController*>(this));
  } else {
    return kNoInterface;
  }
  return kResultOk;
}

uint32_t Vst3Plugin::add_ref() noexcept { return refs_.fetch_add(1) + 1; }

uint32_t Vst3Plugin::release() noexcept {
  const uint32_t left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

// ---- IPluginBase ----

tresult Vst3Plugin::initialize(FUnknown*) noexcept { return kResultOk; }

tresult Vst3Plugin::terminate() noexcept {
  guarded([this] { window_.destroy(); });
  return set_component_handler(nullptr);
}

// ---- IComponent ----

tresult Vst3Plugin::get_controller_class_id(TUID class_id) noexcept {
  // The controller is this object: there is no class of its own to create.
  if (class_id != nullptr) std::memset(class_id, 0, sizeof(TUID));
  return kResultFalse;
}

tresult Vst3Plugin::set_io_mode(IoMode) noexcept { return kNotImplemented; }

int32_t Vst3Plugin::get_bus_count(MediaType type, BusDirection dir) noexcept {
  if (type == kAudio) return dir == kInput ? kAudioInputs : dir == vst3::kOutput ? kAudioOutputs : 0;
  if (type == kEvent) return dir == kInput ? kEventInputs : 0;
  return 0;
}

tresult Vst3Plugin::get_bus_info(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) noexcept {
  if (index < 0 || index >= get_bus_count(type, dir)) return kInvalidArgument;
  bus = BusInfo{};
  bus.media_type = type;
  bus.direction = dir;
  bus.flags = BusInfo::kDefaultActive;
  const char* name = "Note Input";
  if (type == kAudio) {
    bus.channel_count = static_cast<int32_t>(layout_channels(layout_));
    name = dir == vst3::kOutput ? "Output" : index == 0 ? "Input" : "Kick";
    bus.bus_type = index == 0 ? kMain : kAux;
  } else {
    bus.channel_count = kMidiChannels;
    bus.bus_type = kMain;
  }
  vst3_text::to_utf16(name, bus.name, 128);
  return kResultOk;
}

tresult Vst3Plugin::get_routing_info(RoutingInfo&, RoutingInfo&) noexcept { return kNotImplemented; }

tresult Vst3Plugin::activate_bus(MediaType type, BusDirection dir, int32_t index, TBool) noexcept {
  // Every bus is read whether the host activated it or not: an inactive one brings silence.
  return index >= 0 && index < get_bus_count(type, dir) ? kResultOk : kInvalidArgument;
}

tresult Vst3Plugin::set_active(TBool state) noexcept {
  if (state == 0) {
    active_ = false;
    return kResultOk;
  }
  if (plugin_.engine() == nullptr) return kNotInitialized;  // no rate yet: setup_processing first
  active_ = true;
  plugin_.reset();
  return kResultOk;
}

tresult Vst3Plugin::get_component_state(IBStream* state) noexcept {
  if (state == nullptr) return kInvalidArgument;
  const bool saved = guarded(false, [&] {
    return save_document([state](const void* d, uint64_t n) { return stream_write(*state, d, n); }, *params_, *editor_);
  });
  return saved ? kResultOk : kResultFalse;
}

tresult Vst3Plugin::set_component_state_from(IBStream* state) noexcept {
  if (state == nullptr) return kInvalidArgument;
  return guarded(false, [&] { return load(*state, true); }) ? kResultOk : kResultFalse;
}

bool Vst3Plugin::load(IBStream& state, bool rebuild_always) {
  // Read, parse and only then apply: a refused state changes nothing.
  const LoadOutcome loaded =
      load_document([&state](void* d, uint64_t n) { return stream_read(state, d, n); }, *params_, *editor_);
  if (!loaded.ok()) return false;
  // Set up before: a fresh engine for the loaded values, exactly as after a set-up. When it
  // refuses them the values stay loaded and the previous engine keeps running.
  bool rebuilt = true;
  if (sample_rate_ > 0.0 && (rebuild_always || loaded.changed.any())) {
    rebuilt = rebuild(sample_rate_, true, "state load");
  }
  if (loaded.changed.params) restart(kParamValuesChanged);
  if (editor_->is_open() && view_ != nullptr) view_->request_resize(editor_->pixel_size());
  return rebuilt;
}

// ---- IAudioProcessor ----

tresult Vst3Plugin::set_bus_arrangements(SpeakerArrangement* inputs, int32_t num_ins, SpeakerArrangement* outputs,
                                         int32_t num_outs) noexcept {
  if (inputs == nullptr || outputs == nullptr || num_ins != kAudioInputs || num_outs != kAudioOutputs) {
    return kResultFalse;
  }
  // Main in, main out and the sidechain alike: stereo or mono, nothing else.
  for (uint32_t l = 0; l < kLayoutCount; ++l) {
    const auto layout = static_cast<Layout>(l);
    const SpeakerArrangement a = arrangement_of(layout);
    if (inputs[0] == a && inputs[1] == a && outputs[0] == a) {
      if (active_ && layout != layout_) return kResultFalse;  // fixed while active
      layout_ = layout;
      return kResultTrue;
    }
  }
  return kResultFalse;
}

tresult Vst3Plugin::get_bus_arrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) noexcept {
  if (index < 0 || index >= get_bus_count(kAudio, dir)) return kInvalidArgument;
  arr = arrangement_of(layout_);
  return kResultOk;
}

tresult Vst3Plugin::can_process_sample_size(int32_t size) noexcept {
  return size == kSample32 ? kResultTrue : kResultFalse;
}

uint32_t Vst3Plugin::get_latency_samples() noexcept {
  latency_read_ = true;
  return latency_.load();
}

tresult Vst3Plugin::setup_processing(ProcessSetup& setup) noexcept {
  if (setup.symbolic_sample_size != kSample32 || active_) return kResultFalse;
  const bool built = guarded(false, [&] { return rebuild(setup.sample_rate, false, "processing set-up"); });
  if (!built) return kResultFalse;
  sample_rate_ = setup.sample_rate;
  return kResultOk;
}

bool Vst3Plugin::rebuild(double sample_rate, bool reset_after, const char* why) {
  const SarnetPlugin::InitResult r = rebuild_engine(plugin_, layout_, sample_rate, reset_after, why);
  if (r.error != nullptr) return false;
  const auto v = static_cast<uint32_t>(std::min<uint64_t>(r.latency, std::numeric_limits<uint32_t>::max()));
  if (latency_.exchange(v) != v && latency_read_) restart(kLatencyChanged);
  return true;
}

void Vst3Plugin::restart(int32_t flags) noexcept {
  if (handler_ != nullptr) handler_->restart_component(flags);
}

tresult Vst3Plugin::set_processing(TBool state) noexcept {
  processing_.store(state != 0);
  if (state != 0) plugin_.reset();
  return kResultOk;
}

uint32_t Vst3Plugin::get_tail_samples() noexcept { return kInfiniteTail; }

uint32_t Vst3Plugin::gather_events(const ProcessData& data) noexcept {
  uint32_t n = 0;
  const uint32_t last = data.num_samples > 0 ? static_cast<uint32_t>(data.num_samples) : 0;
  const auto frame = [last](int32_t offset) { return std::min(static_cast<uint32_t>(std::max(offset, 0)), last); };
  if (IParameterChanges* changes = data.input_parameter_changes) {
    const int32_t queues = changes->get_parameter_count();
    for (int32_t q = 0; q < queues; ++q) {
      IParamValueQueue* queue = changes->get_parameter_data(q);
      if (queue == nullptr) continue;
      const auto index = vst3_params::index_of(queue->get_parameter_id());
      if (!index) continue;
      const int32_t points = queue->get_point_count();
      for (int32_t k = 0; k < points && n < kMaxBlockEvents; ++k) {
        int32_t offset = 0;
        ParamValue value = 0.0;
        if (queue->get_point(k, offset, value) != kResultOk) continue;
        const auto v = vst3_params::from_host(value);
        if (!v) continue;
        events_[n] = {frame(offset), false, *index, *v, {}, n};
        ++n;
      }
    }
  }
  if (IEventList* list = data.input_events) {
    const int32_t count = list->get_event_count();
    for (int32_t k = 0; k < count && n < kMaxBlockEvents; ++k) {
      Event e{};
      if (list->get_event(k, e) != kResultOk || e.bus_index != 0) continue;
      NoteEvent note;
      if (e.type == Event::kNoteOn && e.note_on.pitch >= 0 && e.note_on.pitch <= 127) {
        // A note-on at velocity 0 is a note-off (SarnetPlugin::process).
        note = {NoteKind::On, static_cast<uint8_t>(e.note_on.pitch), 0, std::clamp(e.note_on.velocity, 0.0f, 1.0f)};
      } else if (e.type == Event::kNoteOff && e.note_off.pitch >= 0 && e.note_off.pitch <= 127) {
        note = {NoteKind::Off, static_cast<uint8_t>(e.note_off.pitch), 0, std::clamp(e.note_off.velocity, 0.0f, 1.0f)};
      } else {
        continue;
      }
      if (!(note.velocity >= 0.0f)) note.velocity = 0.0f;  // NaN
      events_[n] = {frame(e.sample_offset), true, 0, 0.0f, note, n};
      ++n;
    }
  }
  // In place and without allocating: std::sort, with the arrival order as the last key.
  std::sort(events_.begin(), events_.begin() + n, [](const BlockEvent& a, const BlockEvent& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.is_note != b.is_note) return !a.is_note;
    return a.order < b.order;
  });
  return n;
}

tresult Vst3Plugin::process(ProcessData& data) noexcept {
  if (data.num_samples < 0 || (data.num_samples > 0 && data.symbolic_sample_size != kSample32)) {
    return kInvalidArgument;
  }
  const common::dsp::FlushToZeroGuard ftz;
  const auto frames = static_cast<uint32_t>(data.num_samples);
  AudioBusBuffers* in = data.inputs != nullptr && data.num_inputs >= 1 ? &data.inputs[0] : nullptr;
  AudioBusBuffers* out = data.outputs != nullptr && data.num_outputs >= 1 ? &data.outputs[0] : nullptr;
  AudioBusBuffers* side = data.inputs != nullptr && data.num_inputs >= 2 ? &data.inputs[1] : nullptr;
  const auto channels = [](const AudioBusBuffers* b) {
    return b != nullptr && b->num_channels > 0 ? static_cast<uint32_t>(b->num_channels) : 0u;
  };
  HostBuses buses;
  buses.frames = frames;
  if (out != nullptr) {
    buses.out = out->channel_buffers32;
    buses.out_channels = channels(out);
  }
  if (in != nullptr) {
    buses.in = in->channel_buffers32;
    buses.in_channels = channels(in);
    buses.in_silent = in->silence_flags;
  }
  // Sidechain channels the host flagged silent read as silence.
  std::array<const float*, 2> kick{};
  if (side != nullptr) {
    buses.has_sidechain = true;
    buses.sidechain_channels = channels(side);
    for (uint32_t c = 0; c < 2 && c < buses.sidechain_channels && side->channel_buffers32 != nullptr; ++c) {
      kick[c] = ((side->silence_flags >> c) & 1u) != 0 ? nullptr : side->channel_buffers32[c];
    }
    buses.sidechain = kick.data();
  }
  const BlockAudio audio = bind_in_place(buses);

  const uint32_t count = gather_events(data);
  const BlockRunner::Outcome outcome = runner_.run(
      plugin_, audio, count,
      [this](uint32_t k) {
        return EventSlot{events_[k].time, events_[k].is_note ? EventRole::Note : EventRole::Cut};
      },
      [this](uint32_t k) { params_->set_normalized(events_[k].index, events_[k].normalized); },
      [this](uint32_t k) { return std::optional<NoteEvent>(events_[k].note); });

  if (out != nullptr) {
    const uint32_t n = std::min<uint32_t>(buses.out_channels, 64);
    const uint64_t all = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    if (outcome == BlockRunner::Outcome::Skipped) {
      out->silence_flags = all;  // the block was output as silence
    } else if (plugin_.engine() == nullptr) {
      out->silence_flags = in != nullptr ? in->silence_flags & all : all;  // passed through
    } else {
      out->silence_flags = 0;
    }
  }
  return kResultOk;
}

// ---- IEditController ----

tresult Vst3Plugin::set_component_state(IBStream* state) noexcept {
  // The host handing the processor's state to its controller: the same values, already
  // applied when it came through set_state; applied (and the engine rebuilt) only where they
  // differ.
  if (state == nullptr) return kInvalidArgument;
  return guarded(false, [&] { return load(*state, false); }) ? kResultOk : kResultFalse;
}

tresult Vst3Plugin::set_controller_state(IBStream* state) noexcept {
  // Everything is in the component's state; the controller keeps nothing of its own.
  return state != nullptr ? kResultOk : kInvalidArgument;
}

tresult Vst3Plugin::get_controller_state(IBStream* state) noexcept {
  return state != nullptr ? kResultOk : kInvalidArgument;
}

int32_t Vst3Plugin::get_parameter_count() noexcept { return static_cast<int32_t>(kParamCount); }

tresult Vst3Plugin::get_parameter_info(int32_t index, ParameterInfo& info) noexcept {
  return index >= 0 && vst3_params::info(static_cast<uint32_t>(index), info) ? kResultOk : kInvalidArgument;
}

tresult Vst3Plugin::get_param_string_by_value(ParamID id, ParamValue normalized, String128 text) noexcept {
  const auto index = vst3_params::index_of(id);
  if (!index || text == nullptr) return kInvalidArgument;
  return guarded(false, [&] { return vst3_params::text_of(*index, normalized, text); }) ? kResultOk : kResultFalse;
}

tresult Vst3Plugin::get_param_value_by_string(ParamID id, char16* text, ParamValue& normalized) noexcept {
  const auto index = vst3_params::index_of(id);
  if (!index || text == nullptr) return kInvalidArgument;
  const auto v = guarded(std::optional<double>{}, [&] { return vst3_params::value_of(*index, text); });
  if (!v) return kResultFalse;
  normalized = *v;
  return kResultOk;
}

ParamValue Vst3Plugin::normalized_param_to_plain(ParamID id, ParamValue normalized) noexcept {
  const auto index = vst3_params::index_of(id);
  const auto n = vst3_params::from_host(normalized);
  if (!index || !n) return 0.0;
  return static_cast<ParamValue>(denormalize(*index, *n));
}

ParamValue Vst3Plugin::plain_param_to_normalized(ParamID id, ParamValue plain) noexcept {
  const auto index = vst3_params::index_of(id);
  if (!index || !std::isfinite(plain)) return 0.0;
  return vst3_params::to_host(*index, normalize(*index, static_cast<float>(plain)));
}

ParamValue Vst3Plugin::get_param_normalized(ParamID id) noexcept {
  const auto index = vst3_params::index_of(id);
  return index ? vst3_params::to_host(*index, params_->normalized(*index)) : 0.0;
}

tresult Vst3Plugin::set_param_normalized(ParamID id, ParamValue value) noexcept {
  const auto index = vst3_params::index_of(id);
  const auto n = vst3_params::from_host(value);
  if (!index || !n) return kInvalidArgument;
  params_->set_normalized(*index, *n);
  return kResultOk;
}

tresult Vst3Plugin::set_component_handler(IComponentHandler* handler) noexcept {
  if (handler == handler_) return kResultOk;
  if (handler != nullptr) handler->add_ref();
  if (handler_ != nullptr) handler_->release();
  handler_ = handler;
  return kResultOk;
}

IPlugView* Vst3Plugin::create_view(FIDString name) noexcept {
  if (name == nullptr || std::strcmp(name, kEditorViewType) != 0 || view_ != nullptr) return nullptr;
  if (editor_maker() == nullptr) return nullptr;  // a program without the editor linked in
  Vst3View* view = Vst3View::create(*this);
  view_ = view;
  return view;
}

void Vst3Plugin::view_opened(Vst3View* view) noexcept { view_ = view; }

void Vst3Plugin::view_closed(const Vst3View* view) noexcept {
  if (view_ != view) return;
  guarded([this] { window_.destroy(); });
  hand_over_gestures();
  view_ = nullptr;
}

// ---- the editor's gestures ----

void Vst3Plugin::gesture_begin(uint32_t index) noexcept { gestures_.begin(index); }
void Vst3Plugin::gesture_value(uint32_t index, float normalized) noexcept { gestures_.value(index, normalized); }
void Vst3Plugin::gesture_end(uint32_t index) noexcept { gestures_.end(index); }

void Vst3Plugin::hand_over_gestures() noexcept {
  IComponentHandler* h = handler_;
  gestures_.take([h](const GestureEvent& g) {
    if (h == nullptr) return;
    const ParamID id = vst3_params::id_of(g.index);
    switch (g.kind) {
      case GestureEvent::Kind::Begin:
        h->begin_edit(id);
        break;
      case GestureEvent::Kind::Value:
        h->perform_edit(id, vst3_params::to_host(g.index, g.normalized));
        break;
      case GestureEvent::Kind::End:
        h->end_edit(id);
        break;
    }
  });
}

// ---- the editor window's host loop: the open view ----

bool Vst3Plugin::Loop::can_run_window() const noexcept {
  return owner_.view_ != nullptr && owner_.view_->has_run_loop();
}
bool Vst3Plugin::Loop::start_timer(uint32_t millis) {
  return owner_.view_ != nullptr && owner_.view_->start_timer(millis);
}
void Vst3Plugin::Loop::stop_timer() {
  if (owner_.view_ != nullptr) owner_.view_->stop_timer();
}
bool Vst3Plugin::Loop::watch_fd(int fd) { return owner_.view_ != nullptr && owner_.view_->watch_fd(fd); }
void Vst3Plugin::Loop::unwatch_fd(int) {
  if (owner_.view_ != nullptr) owner_.view_->unwatch_fd();
}
void Vst3Plugin::Loop::request_resize(EditorSize pixels) {
  if (owner_.view_ != nullptr) owner_.view_->request_resize(pixels);
}

}  // namespace sarnet
