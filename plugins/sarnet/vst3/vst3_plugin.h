#pragma once
// One plug-in instance as a VST 3 host sees it: a single component that is both the processor
// (IComponent, IAudioProcessor) and its own edit controller (IEditController), around the same
// core as the CLAP module (SarnetPlugin, SarnetParams, the saved document, the editor link and
// the editor window). Every entry is noexcept: it checks its arguments, runs what can throw
// through guarded() and answers with a result code.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "common/vst3/vst3.h"
#include "sarnet/boundary/block_runner.h"
#include "sarnet/boundary/editor_window.h"
#include "sarnet/layout.h"
#include "sarnet/link/editor_link.h"
#include "sarnet/link/editor_state.h"
#include "sarnet/link/pending_gestures.h"
#include "sarnet/params.h"
#include "sarnet/sarnet_plugin.h"

namespace sarnet {

class Vst3View;

// The component's and the controller's set_state / get_state share one signature but not one
// meaning; each interface's pair is routed to its own function here.
class Vst3ComponentSide : public vst3::IComponent {
 public:
  vst3::tresult SARNET_VST3_CALL set_state(vst3::IBStream* state) final { return set_component_state_from(state); }
  vst3::tresult SARNET_VST3_CALL get_state(vst3::IBStream* state) final { return get_component_state(state); }

 protected:
  virtual vst3::tresult set_component_state_from(vst3::IBStream* state) noexcept = 0;
  virtual vst3::tresult get_component_state(vst3::IBStream* state) noexcept = 0;
  ~Vst3ComponentSide() = default;
};

class Vst3ControllerSide : public vst3::IEditController {
 public:
  vst3::tresult SARNET_VST3_CALL set_state(vst3::IBStream* state) final { return set_controller_state(state); }
  vst3::tresult SARNET_VST3_CALL get_state(vst3::IBStream* state) final { return get_controller_state(state); }

 protected:
  virtual vst3::tresult set_controller_state(vst3::IBStream* state) noexcept = 0;
  virtual vst3::tresult get_controller_state(vst3::IBStream* state) noexcept = 0;
  ~Vst3ControllerSide() = default;
};

class Vst3Plugin final : public Vst3ComponentSide,
                         public vst3::IAudioProcessor,
                         public Vst3ControllerSide,
                         private ParamGestureSink {
 public:
  // A new instance holding one reference for the caller; null when memory runs out.
  static Vst3Plugin* create() noexcept;

  // Host events (parameter points and notes) taken per block; more are dropped.
  static constexpr uint32_t kMaxBlockEvents = 4096;

  // FUnknown
  vst3::tresult SARNET_VST3_CALL query_interface(const vst3::TUID iid, void** obj) noexcept override;
  uint32_t SARNET_VST3_CALL add_ref() noexcept override;
  uint32_t SARNET_VST3_CALL release() noexcept override;

  // IPluginBase (once for both sides)
  vst3::tresult SARNET_VST3_CALL initialize(vst3::FUnknown* context) noexcept override;
  vst3::tresult SARNET_VST3_CALL terminate() noexcept override;

  // IComponent
  vst3::tresult SARNET_VST3_CALL get_controller_class_id(vst3::TUID class_id) noexcept override;
  vst3::tresult SARNET_VST3_CALL set_io_mode(vst3::IoMode mode) noexcept override;
  int32_t SARNET_VST3_CALL get_bus_count(vst3::MediaType type, vst3::BusDirection dir) noexcept override;
  vst3::tresult SARNET_VST3_CALL get_bus_info(vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                                              vst3::BusInfo& bus) noexcept override;
  vst3::tresult SARNET_VST3_CALL get_routing_info(vst3::RoutingInfo& in, vst3::RoutingInfo& out) noexcept override;
  vst3::tresult SARNET_VST3_CALL activate_bus(vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                                              vst3::TBool state) noexcept override;
  vst3::tresult SARNET_VST3_CALL set_active(vst3::TBool state) noexcept override;

  // IAudioProcessor
  vst3::tresult SARNET_VST3_CALL set_bus_arrangements(vst3::SpeakerArrangement* inputs, int32_t num_ins,
                                                      vst3::SpeakerArrangement* outputs,
                                                      int32_t num_outs) noexcept override;
  vst3::tresult SARNET_VST3_CALL get_bus_arrangement(vst3::BusDirection dir, int32_t index,
                                                     vst3::SpeakerArrangement& arr) noexcept override;
  vst3::tresult SARNET_VST3_CALL can_process_sample_size(int32_t size) noexcept override;
  uint32_t SARNET_VST3_CALL get_latency_samples() noexcept override;
  vst3::tresult SARNET_VST3_CALL setup_processing(vst3::ProcessSetup& setup) noexcept override;
  vst3::tresult SARNET_VST3_CALL set_processing(vst3::TBool state) noexcept override;
  vst3::tresult SARNET_VST3_CALL process(vst3::ProcessData& data) noexcept override;
  uint32_t SARNET_VST3_CALL get_tail_samples() noexcept override;

  // IEditController
  vst3::tresult SARNET_VST3_CALL set_component_state(vst3::IBStream* state) noexcept override;
  int32_t SARNET_VST3_CALL get_parameter_count() noexcept override;
  vst3::tresult SARNET_VST3_CALL get_parameter_info(int32_t index, vst3::ParameterInfo& info) noexcept override;
  vst3::tresult SARNET_VST3_CALL get_param_string_by_value(vst3::ParamID id, vst3::ParamValue normalized,
                                                           vst3::String128 text) noexcept override;
  vst3::tresult SARNET_VST3_CALL get_param_value_by_string(vst3::ParamID id, vst3::char16* text,
                                                           vst3::ParamValue& normalized) noexcept override;
  vst3::ParamValue SARNET_VST3_CALL normalized_param_to_plain(vst3::ParamID id,
                                                              vst3::ParamValue normalized) noexcept override;
  vst3::ParamValue SARNET_VST3_CALL plain_param_to_normalized(vst3::ParamID id,
                                                              vst3::ParamValue plain) noexcept override;
  vst3::ParamValue SARNET_VST3_CALL get_param_normalized(vst3::ParamID id) noexcept override;
  vst3::tresult SARNET_VST3_CALL set_param_normalized(vst3::ParamID id, vst3::ParamValue value) noexcept override;
  vst3::tresult SARNET_VST3_CALL set_component_handler(vst3::IComponentHandler* handler) noexcept override;
  vst3::IPlugView* SARNET_VST3_CALL create_view(vst3::FIDString name) noexcept override;

  // The core, for the view and the tests.
  SarnetPlugin& plugin() noexcept { return plugin_; }
  SarnetParams& params() noexcept { return *params_; }
  EditorState& editor_state() noexcept { return *editor_; }
  EditorWindow& window() noexcept { return window_; }
  Layout layout() const noexcept { return layout_; }
  uint32_t held_notes() const noexcept { return runner_.held_notes(); }

  // The view (vst3_view.cpp): the one open view, and the editor's gestures handed to the host's
  // component handler on its UI thread.
  void view_opened(Vst3View* view) noexcept;
  void view_closed(const Vst3View* view) noexcept;
  void hand_over_gestures() noexcept;

 private:
  Vst3Plugin();
  ~Vst3Plugin();

  vst3::tresult set_component_state_from(vst3::IBStream* state) noexcept override;
  vst3::tresult get_component_state(vst3::IBStream* state) noexcept override;
  vst3::tresult set_controller_state(vst3::IBStream* state) noexcept override;
  vst3::tresult get_controller_state(vst3::IBStream* state) noexcept override;

  // Loads a document; with `rebuild`, a set-up instance gets a fresh engine for it. The host
  // hears of changed values, a changed latency and, with the editor open, its size.
  bool load(vst3::IBStream& state, bool rebuild);
  // A new engine for the layout and rate; a changed latency the host has read is reported.
  bool rebuild(double sample_rate, bool reset_after, const char* why);
  void restart(int32_t flags) noexcept;

  // One block's parameter points and notes, in time order (params before notes at one frame).
  struct BlockEvent {
    uint32_t time = 0;
    bool is_note = false;
    uint32_t index = 0;  // parameter index
    float normalized = 0.0f;
    NoteEvent note{};
    uint32_t order = 0;  // arrival, to keep the sort stable
  };
  uint32_t gather_events(const vst3::ProcessData& data) noexcept;

  // ParamGestureSink, called from the editor on the host's UI thread.
  void gesture_begin(uint32_t index) noexcept override;
  void gesture_value(uint32_t index, float normalized) noexcept override;
  void gesture_end(uint32_t index) noexcept override;

  // The editor window's needs, served by the open view.
  class Loop final : public EditorHostLoop {
   public:
    explicit Loop(Vst3Plugin& owner) : owner_(owner) {}
    bool can_run_window() const noexcept override;
    bool start_timer(uint32_t millis) override;
    void stop_timer() override;
    bool watch_fd(int fd) override;
    void unwatch_fd(int fd) override;
    void request_resize(EditorSize pixels) override;
    void after_frame() override { owner_.hand_over_gestures(); }

   private:
    Vst3Plugin& owner_;
  };

  std::atomic<uint32_t> refs_{1};
  std::shared_ptr<SarnetParams> params_;
  std::shared_ptr<EditorLink> link_;
  std::shared_ptr<EditorState> editor_;
  SarnetPlugin plugin_;  // holds the plug-in lock

  // UI thread.
  Layout layout_ = Layout::StereoWithSidechain;
  bool active_ = false;
  double sample_rate_ = 0.0;  // 0 until setup_processing succeeded
  bool latency_read_ = false;
  std::atomic<uint32_t> latency_{0};
  vst3::IComponentHandler* handler_ = nullptr;  // one reference held
  PendingGestures<kParamCount> gestures_;
  Vst3View* view_ = nullptr;
  Loop loop_{*this};
  EditorWindow window_;

  // Audio thread.
  std::atomic<bool> processing_{false};
  BlockRunner runner_;
  std::array<BlockEvent, kMaxBlockEvents> events_{};
};

}  // namespace sarnet
