#pragma once
// The plug-in object as the host sees it through the CLAP ABI: lifecycle, processing with
// sample-accurate parameter changes, and the extensions the plug-in answers. Each CLAP
// callback is a static trampoline (host_boundary.cpp) that checks its pointers and forwards
// to a member here.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "common/clap/clap.h"
#include "sarnet/boundary/block_runner.h"
#include "sarnet/boundary/editor_window.h"
#include "sarnet/host/clap_editor_loop.h"
#include "sarnet/link/editor_link.h"
#include "sarnet/link/editor_state.h"
#include "sarnet/link/pending_gestures.h"
#include "sarnet/layout.h"
#include "sarnet/note_event.h"
#include "sarnet/params.h"
#include "sarnet/sarnet_plugin.h"

namespace sarnet {

// Host extensions looked up in init; each may be missing.
struct HostExtensions {
  const clap_host_gui_t* gui = nullptr;
  const clap_host_latency_t* latency = nullptr;
  const clap_host_params_t* params = nullptr;
  const clap_host_voice_info_t* voice_info = nullptr;
  const clap_host_thread_check_t* thread_check = nullptr;
  const clap_host_timer_support_t* timer_support = nullptr;
  const clap_host_posix_fd_support_t* posix_fd_support = nullptr;
};

class HostBoundary final : private ParamGestureSink {
 public:
  // Null when host is null.
  static const clap_plugin_t* create(const clap_host_t* host) noexcept;

  // The instance behind a plug-in pointer created here; null for a null pointer.
  static HostBoundary* from(const clap_plugin_t* plugin) noexcept;

  const SarnetPlugin& plugin() const noexcept { return plugin_; }
  SarnetPlugin& plugin() noexcept { return plugin_; }
  SarnetParams& params() noexcept { return *params_; }
  EditorLink& link() noexcept { return *link_; }
  EditorState& editor_state() noexcept { return *editor_; }

  // Notes kept per processing piece; more in one piece are dropped.
  static constexpr uint32_t kMaxNotesPerPiece = BlockRunner::kMaxNotes;

  struct Callbacks;  // the trampolines and extension functions, defined with the members
  friend struct Callbacks;
  friend struct HostGui;

 private:
  explicit HostBoundary(const clap_host_t* host);
  ~HostBoundary();

  bool init();
  bool activate(double sample_rate, uint32_t min_frames, uint32_t max_frames);
  void deactivate();
  bool start_processing();
  void stop_processing();
  void reset() noexcept;
  clap_process_status process(const clap_process_t& process) noexcept;
  const void* get_extension(const char* id) const noexcept;

  // SarnetPlugin::initialize for the current layout and `sample_rate`, then the latency is
  // reported. False (and the previous engine kept) when the engine refuses the rate or the
  // settings.
  bool rebuild_engine(double sample_rate, bool reset_after, const char* why);
  // Stores a new latency and tells the host when it changed: request_restart while
  // processing, otherwise clap_host_latency.changed (legal only inside activate).
  void report_latency(uint64_t latency);

  // "clap.gui", "clap.timer-support", "clap.posix-fd-support" and the tests' frame read-back
  // (host_gui.cpp): the editor window.
  static const void* gui_extension(const char* id) noexcept;

  // "clap.state" (host_state.cpp): the saved document through the host's streams.
  static const clap_plugin_state_t& state_extension() noexcept;
  bool save_to(const clap_ostream_t& out) const;
  bool load_from(const clap_istream_t& in);
  void apply_param_event(const clap_event_header_t* e) noexcept;
  void flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept;
  // Sends queued editor changes as gesture and value events; one consumer at a time.
  void emit_gestures(const clap_output_events_t* out) noexcept;
  bool on_main_thread() const noexcept;
  void check_main_thread(const char* call) const;

  // ParamGestureSink, called from the editor's thread.
  void gesture_begin(uint32_t index) noexcept override;
  void gesture_value(uint32_t index, float normalized) noexcept override;
  void gesture_end(uint32_t index) noexcept override;
  // While processing, the next block carries the events; otherwise the host is asked to flush.
  void ask_for_flush() noexcept;

  clap_plugin_t clap_{};
  const clap_host_t* host_;
  HostExtensions host_ext_;
  std::shared_ptr<SarnetParams> params_;
  std::shared_ptr<EditorLink> link_;
  std::shared_ptr<EditorState> editor_;

  // Holds the plug-in lock: the main thread takes it only to swap an engine in, the audio
  // thread only ever tries it (SarnetPlugin::try_begin_block).
  SarnetPlugin plugin_;

  // Main thread.
  Layout layout_ = Layout::StereoWithSidechain;
  bool active_ = false;
  double sample_rate_ = 0.0;  // 0 until the first successful activation
  std::atomic<uint32_t> latency_{0};

  std::atomic<bool> processing_{false};
  std::atomic<bool> keep_alive_{false};  // the last block ran with an engine: infinite tail
  std::atomic<int32_t> render_mode_{CLAP_RENDER_REALTIME};

  // Audio thread: the block's pieces and the notes of blocks skipped at a busy plug-in lock.
  BlockRunner runner_;

  PendingGestures<kParamCount> gestures_;
  std::atomic<bool> draining_{false};

  // Main thread: the editor and its window (host_gui.cpp).
  ClapEditorLoop editor_loop_;
  EditorWindow window_;
};

}  // namespace sarnet
