/*
 * Plays the host's side of the CLAP interface for tests: it offers the callbacks a plugin may
 * call, builds event lists, audio buffers and streams to hand to it, and loads the plugin module
 * itself. The callbacks are lambdas without captures, stored as C function pointers, which find
 * their object through a pointer set to this in the constructor. Such an object must therefore
 * stay at its address while a plugin holds its struct. What the plugin does is recorded in the
 * objects for the test to inspect afterwards.
 */
#include "support/clap_host.h"

#include <algorithm>
#include <cstring>

namespace test {

TestHost::TestHost(HostOptions options) : options_(options) {
  host_.clap_version = CLAP_VERSION;
  host_.host_data = this;
  host_.name = "sarnet-test-host";
  host_.vendor = "tests";
  host_.url = "";
  host_.version = "1";
  // Every query is logged before it is answered, including null and unknown ids. An extension
  // switched off in the options gives null, just as an unknown one does, so a test can see how the
  // plugin copes without it.
  host_.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
    TestHost* t = self(h);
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
  // Counts all changes, and separately those made while activate() below has its flag raised.
  latency_ext_.changed = [](const clap_host_t* h) {
    ++self(h)->latency_changed;
    if (self(h)->inside_activate) ++self(h)->latency_changed_inside_activate;
  };
  params_ext_.rescan = [](const clap_host_t* h, clap_param_rescan_flags flags) { self(h)->rescans.push_back(flags); };
  params_ext_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
  params_ext_.request_flush = [](const clap_host_t* h) { ++self(h)->flush_requests; };
  // Both thread checks answer true, so a test can drive the plugin from one thread in either role.
  thread_check_ext_.is_main_thread = [](const clap_host_t*) { return true; };
  thread_check_ext_.is_audio_thread = [](const clap_host_t*) { return true; };
  gui_ext_.resize_hints_changed = [](const clap_host_t*) {};
  // Accepts each request and records it, but does not resize anything; a test has to carry the new
  // size back to the plugin.
  gui_ext_.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
    self(h)->resize_requests.emplace_back(w, hh);
    return true;
  };
  gui_ext_.request_show = [](const clap_host_t*) { return true; };
  gui_ext_.request_hide = [](const clap_host_t*) { return true; };
  gui_ext_.closed = [](const clap_host_t*, bool) {};
  voice_info_ext_.changed = [](const clap_host_t*) {};
  // Hands out a new id and notes the period. Nothing fires here, so a test has to call the
  // plugin's timer function itself.
  timer_ext_.register_timer = [](const clap_host_t* h, uint32_t period_ms, clap_id* id) {
    if (id == nullptr) return false;
    TestHost* t = self(h);
    *id = t->next_timer_id++;
    t->timers.push_back({*id, period_ms});
    return true;
  };
  // Returns false for an id not in the list, so unregistering twice shows up as a failure.
  timer_ext_.unregister_timer = [](const clap_host_t* h, clap_id id) {
    auto& list = self(h)->timers;
    const auto it = std::find_if(list.begin(), list.end(), [id](const Timer& t) { return t.id == id; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  };
  // A descriptor can be registered once; a second attempt is refused until it has been
  // unregistered. The flags are not stored.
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

// Activation goes through here so that a latency change reported during the call can be told from
// one outside it. The flag is lowered on failure as well.
bool activate(TestHost& host, const clap_plugin_t* plugin, double rate, uint32_t min_frames, uint32_t max_frames) {
  host.inside_activate = true;
  const bool ok = plugin->activate(plugin, rate, min_frames, max_frames);
  host.inside_activate = false;
  return ok;
}

// Events are served in the order they were added, without sorting. CLAP expects them in time
// order, so callers have to add them that way.
EventList::EventList() {
  in_.ctx = this;
  in_.size = [](const clap_input_events_t* l) { return static_cast<const EventList*>(l->ctx)->size(); };
  in_.get = [](const clap_input_events_t* l, uint32_t k) -> const clap_event_header_t* {
    const auto* self = static_cast<const EventList*>(l->ctx);
    if (k >= self->events_.size()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(self->events_[k].data());
  };
}

// Copies the event, so the caller's may be a local. Storage is in 64-bit words to give the structs
// 8-byte alignment, with the size rounded up: 20 bytes take (20 + 7) / 8 = 3 words. Each event has
// its own buffer, so its header stays in place when the outer list grows.
void EventList::add(const void* event, uint32_t size) {
  std::vector<uint64_t> copy((size + 7) / 8);
  std::memcpy(copy.data(), event, size);
  events_.push_back(std::move(copy));
}

// The -1 values are CLAP wildcards, which make the change apply to the whole parameter. The space
// is an argument so that a test can also send an event from a space the plugin should ignore.
void EventList::param_value(uint32_t time, clap_id id, double value, uint16_t space) {
  clap_event_param_value_t e{};
  e.header = {sizeof(e), time, space, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  add(&e, sizeof(e));
}

// A note id of -1 modulates the parameter for all notes; another value addresses a single voice.
void EventList::param_mod(uint32_t time, clap_id id, double amount, int32_t note_id) {
  clap_event_param_mod_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
  e.param_id = id;
  e.note_id = note_id;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.amount = amount;
  add(&e, sizeof(e));
}

// Note on, off and choke share this struct, so the type argument alone tells them apart.
void EventList::note(uint16_t type, uint32_t time, int16_t key, double velocity) {
  clap_event_note_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  e.note_id = -1;
  e.port_index = 0;
  e.channel = 0;
  e.key = key;
  e.velocity = velocity;
  add(&e, sizeof(e));
}

void EventList::midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
  clap_event_midi_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  e.port_index = 0;
  e.data[0] = status;
  e.data[1] = data1;
  e.data[2] = data2;
  add(&e, sizeof(e));
}

// The flags stay zero, which marks tempo, position and time signature as not provided.
void EventList::transport(uint32_t time) {
  clap_event_transport_t e{};
  e.header = {sizeof(e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  add(&e, sizeof(e));
}

// Copies out the fields at once, since the event need not outlive the call. Gesture events carry
// no value and keep 0.0; other types also keep the invalid id. Each push is accepted, so a full
// queue is not simulated.
OutputEvents::OutputEvents() {
  out_.ctx = this;
  out_.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
    auto* self = static_cast<OutputEvents*>(l->ctx);
    Recorded r{e->type, CLAP_INVALID_ID, 0.0};
    if (e->type == CLAP_EVENT_PARAM_VALUE) {
      const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
      r.param_id = v->param_id;
      r.value = v->value;
    } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
      r.param_id = reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id;
    }
    self->events.push_back(r);
    return true;
  };
}

// The channel vectors are sized before their data pointers are collected, because resizing them
// later would leave those pointers dangling. In place, the outputs point at the input buffers, so
// the plugin overwrites its own input.
AudioBlock::AudioBlock(uint32_t channels, uint32_t frames, int sidechain_channels, bool in_place)
    : frames_(frames), in_place_(in_place) {
  in_.assign(channels, std::vector<float>(frames, 0.0f));
  out_.assign(channels, std::vector<float>(frames, 0.0f));
  for (auto& c : in_) in_ptrs_.push_back(c.data());
  for (auto& c : (in_place ? in_ : out_)) out_ptrs_.push_back(c.data());
  inputs_[0] = {in_ptrs_.data(), nullptr, channels, 0, 0};
  output_ = {out_ptrs_.data(), nullptr, channels, 0, 0};
  // A negative count leaves the sidechain port out, while 0 adds a port with no channels and a
  // null pointer array. With 2, the port gets two silent buffers.
  if (sidechain_channels >= 0) {
    side_.assign(static_cast<size_t>(sidechain_channels), std::vector<float>(frames, 0.0f));
    for (auto& c : side_) side_ptrs_.push_back(c.data());
    inputs_[1] = {side_ptrs_.empty() ? nullptr : side_ptrs_.data(), nullptr,
                  static_cast<uint32_t>(sidechain_channels), 0, 0};
    input_count_ = 2;
  }
}

// The result only points into this block and the two event lists, so they must outlive its use. A
// steady time of -1 means that none is available, and a null transport means free running.
clap_process_t AudioBlock::process(const clap_input_events_t* in, const clap_output_events_t* out) {
  clap_process_t p{};
  p.steady_time = -1;
  p.frames_count = frames_;
  p.transport = nullptr;
  p.audio_inputs = inputs_;
  p.audio_outputs = &output_;
  p.audio_inputs_count = input_count_;
  p.audio_outputs_count = 1;
  p.in_events = in;
  p.out_events = out;
  return p;
}

// Takes at most max_chunk bytes for each call, to test that the plugin continues after a short
// write: with a limit of 3, ten bytes need four calls.
MemoryOStream::MemoryOStream(uint64_t max_chunk) : max_chunk_(max_chunk) {
  stream_.ctx = this;
  stream_.write = [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<MemoryOStream*>(s->ctx);
    const uint64_t n = std::min(size, self->max_chunk_);
    const auto* b = static_cast<const uint8_t*>(buffer);
    self->bytes.insert(self->bytes.end(), b, b + n);
    return static_cast<int64_t>(n);
  };
}

// Short reads work the same way: five bytes with a limit of 2 arrive as 2, 2 and 1, and the next
// call returns 0, which signals the end.
MemoryIStream::MemoryIStream(std::vector<uint8_t> bytes, uint64_t max_chunk)
    : bytes_(std::move(bytes)), max_chunk_(max_chunk) {
  stream_.ctx = this;
  stream_.read = [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<MemoryIStream*>(s->ctx);
    const uint64_t left = self->bytes_.size() - self->pos_;
    const uint64_t n = std::min({size, self->max_chunk_, left});
    std::memcpy(buffer, self->bytes_.data() + self->pos_, n);
    self->pos_ += n;
    return static_cast<int64_t>(n);
  };
}

// Stops at the first step that fails and leaves the reason in error_. After a failed init the
// library remains open until the destructor closes it.
ClapModule::ClapModule(const std::string& path) {
  handle_ = loader::open(path, error_);
  if (handle_ == nullptr) return;
  entry_ = static_cast<const clap_plugin_entry_t*>(loader::symbol(handle_, "clap_entry"));
  if (entry_ == nullptr) {
    error_ = "no clap_entry";
    return;
  }
  initialized_ = entry_->init(path.c_str());
  if (!initialized_) error_ = "clap_entry.init returned false";
}

ClapModule::~ClapModule() {
  // Runs before the library is closed, since deinit is code inside it, and only after a successful
  // init.
  if (initialized_) entry_->deinit();
  if (handle_ != nullptr) loader::close(handle_);
}

// The factory lives in the loaded library, so it and the plugins made from it must not be used
// once this object is gone.
const clap_plugin_factory_t* ClapModule::factory() const {
  if (!ok()) return nullptr;
  return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

}  // namespace test
