#pragma once
// A small CLAP host for the tests: loads a module file, offers a host object whose
// extensions can be switched off one by one and record every call, and builds event lists,
// streams and audio buffers for process calls.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/clap/clap.h"

namespace test {

// The system's loader, one source file per system.
namespace loader {
void* open(const std::string& path, std::string& error);
void* symbol(void* library, const char* name);
void close(void* library);
}  // namespace loader

// A loaded module; unloaded (after deinit) when destroyed.
class ClapModule {
 public:
  // Loads path and calls clap_entry.init; ok() tells whether that worked, error() why not.
  explicit ClapModule(const std::string& path);
  ~ClapModule();
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  bool ok() const { return entry_ != nullptr && initialized_; }
  const std::string& error() const { return error_; }
  const clap_plugin_entry_t* entry() const { return entry_; }
  const clap_plugin_factory_t* factory() const;

 private:
  void* handle_ = nullptr;
  const clap_plugin_entry_t* entry_ = nullptr;
  bool initialized_ = false;
  std::string error_;
};

// Points the module's diagnostic log at a fresh temporary folder (XDG_STATE_HOME on POSIX,
// LOCALAPPDATA on Windows) so tests never write into the user's own log. Returns the folder.
std::filesystem::path isolate_log_folder();

struct HostOptions {
  bool latency = true;
  bool params = true;
  bool thread_check = true;
  bool gui = true;
  bool voice_info = true;
  bool timer_support = true;
  bool posix_fd_support = true;
};

// The host object. Records what the plug-in asked of it.
class TestHost {
 public:
  explicit TestHost(HostOptions options = {});
  const clap_host_t* host() const { return &host_; }

  std::vector<std::string> extension_queries;
  int latency_changed = 0;
  int latency_changed_inside_activate = 0;
  int restart_requests = 0;
  int flush_requests = 0;
  std::vector<clap_param_rescan_flags> rescans;
  std::vector<std::pair<uint32_t, uint32_t>> resize_requests;
  bool inside_activate = false;  // set by activate() below

  // Timers and file descriptors the plug-in registered and has not unregistered; a host loop
  // (support/gui_loop.h) runs them.
  struct Timer {
    clap_id id;
    uint32_t period_ms;
  };
  std::vector<Timer> timers;
  std::vector<int> fds;
  clap_id next_timer_id = 1;

 private:
  static TestHost* self(const clap_host_t* h) { return static_cast<TestHost*>(h->host_data); }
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
bool activate(TestHost& host, const clap_plugin_t* plugin, double rate, uint32_t min_frames = 1,
              uint32_t max_frames = 4096);

// Looks up a plug-in extension by id.
template <class T>
const T* extension(const clap_plugin_t* plugin, const char* id) {
  return static_cast<const T*>(plugin->get_extension(plugin, id));
}

// An input event list holding copies of the events added, in the order added.
class EventList {
 public:
  EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  void param_value(uint32_t time, clap_id id, double value, uint16_t space = CLAP_CORE_EVENT_SPACE_ID);
  void param_mod(uint32_t time, clap_id id, double amount, int32_t note_id = -1);
  void note(uint16_t type, uint32_t time, int16_t key, double velocity);
  void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
  void transport(uint32_t time);
  void clear() { events_.clear(); }
  uint32_t size() const { return static_cast<uint32_t>(events_.size()); }

  const clap_input_events_t* in() const { return &in_; }

 private:
  void add(const void* event, uint32_t size);
  std::vector<std::vector<uint64_t>> events_;  // 8-byte aligned copies
  clap_input_events_t in_{};
};

// An output event list recording the events pushed into it.
class OutputEvents {
 public:
  OutputEvents();
  const clap_output_events_t* out() const { return &out_; }
  struct Recorded {
    uint16_t type;
    clap_id param_id;
    double value;  // PARAM_VALUE only
  };
  std::vector<Recorded> events;

 private:
  clap_output_events_t out_{};
};

// Audio buffers for one process call: the main input and output (separate, or shared when
// in_place), and optionally a sidechain with the given channel count.
class AudioBlock {
 public:
  AudioBlock(uint32_t channels, uint32_t frames, int sidechain_channels = -1, bool in_place = false);
  std::vector<float>& in(uint32_t c) { return in_[c]; }
  std::vector<float>& out(uint32_t c) { return in_place_ ? in_[c] : out_[c]; }
  std::vector<float>& side(uint32_t c) { return side_[c]; }
  // The process record; in and out may be null.
  clap_process_t process(const clap_input_events_t* in, const clap_output_events_t* out);

 private:
  uint32_t frames_;
  bool in_place_;
  std::vector<std::vector<float>> in_, out_, side_;
  std::vector<float*> in_ptrs_, out_ptrs_, side_ptrs_;
  clap_audio_buffer_t inputs_[2]{};
  clap_audio_buffer_t output_{};
  uint32_t input_count_ = 1;
};

// Byte streams over memory; max_chunk limits how much each call moves.
class MemoryOStream {
 public:
  explicit MemoryOStream(uint64_t max_chunk = UINT64_MAX);
  const clap_ostream_t* stream() const { return &stream_; }
  std::vector<uint8_t> bytes;

 private:
  uint64_t max_chunk_;
  clap_ostream_t stream_{};
};

class MemoryIStream {
 public:
  explicit MemoryIStream(std::vector<uint8_t> bytes, uint64_t max_chunk = UINT64_MAX);
  const clap_istream_t* stream() const { return &stream_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  uint64_t max_chunk_;
  clap_istream_t stream_{};
};

}  // namespace test
