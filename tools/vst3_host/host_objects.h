#pragma once
// The host's side of the VST 3 ABI, for the tests and tools: a memory stream, one block's
// parameter changes and events, a component handler that records what the plug-in tells the
// host, and a window frame with an X11 run loop whose timers and descriptors the caller
// drives. These objects live on the caller's stack: their reference counts never free them.
#include <cstdint>
#include <string>
#include <vector>

#include "common/vst3/vst3.h"

namespace tools::vst3_host {

// Answers query_interface for its own interfaces and counts nothing.
template <class Self, class... Interfaces>
class Unowned : public Interfaces... {
 public:
  vst3::tresult SARNET_VST3_CALL query_interface(const vst3::TUID iid, void** obj) override {
    if (obj == nullptr) return vst3::kInvalidArgument;
    *obj = static_cast<Self*>(this)->find(iid);
    return *obj != nullptr ? vst3::kResultOk : vst3::kNoInterface;
  }
  uint32_t SARNET_VST3_CALL add_ref() override { return 1; }
  uint32_t SARNET_VST3_CALL release() override { return 1; }
};

class MemoryStream final : public Unowned<MemoryStream, vst3::IBStream> {
 public:
  MemoryStream() = default;
  // Reads give at most max_chunk bytes a call, as some hosts' streams do.
  explicit MemoryStream(std::vector<uint8_t> content, int32_t max_chunk = INT32_MAX)
      : bytes(std::move(content)), max_chunk_(max_chunk) {}
  void* find(const vst3::TUID iid);

  vst3::tresult SARNET_VST3_CALL read(void* buffer, int32_t size, int32_t* done) override;
  vst3::tresult SARNET_VST3_CALL write(void* buffer, int32_t size, int32_t* done) override;
  vst3::tresult SARNET_VST3_CALL seek(int64_t pos, int32_t mode, int64_t* result) override;
  vst3::tresult SARNET_VST3_CALL tell(int64_t* pos) override;

  std::vector<uint8_t> bytes;
  size_t position = 0;

 private:
  int32_t max_chunk_ = INT32_MAX;
};

class ParamQueue final : public Unowned<ParamQueue, vst3::IParamValueQueue> {
 public:
  explicit ParamQueue(vst3::ParamID id) : id_(id) {}
  void* find(const vst3::TUID iid);
  vst3::ParamID SARNET_VST3_CALL get_parameter_id() override { return id_; }
  int32_t SARNET_VST3_CALL get_point_count() override { return static_cast<int32_t>(points.size()); }
  vst3::tresult SARNET_VST3_CALL get_point(int32_t index, int32_t& offset, vst3::ParamValue& value) override;
  vst3::tresult SARNET_VST3_CALL add_point(int32_t offset, vst3::ParamValue value, int32_t& index) override;

  struct Point {
    int32_t offset;
    double value;
  };
  std::vector<Point> points;

 private:
  vst3::ParamID id_;
};

class ParamChanges final : public Unowned<ParamChanges, vst3::IParameterChanges> {
 public:
  void* find(const vst3::TUID iid);
  int32_t SARNET_VST3_CALL get_parameter_count() override { return static_cast<int32_t>(queues.size()); }
  vst3::IParamValueQueue* SARNET_VST3_CALL get_parameter_data(int32_t index) override;
  vst3::IParamValueQueue* SARNET_VST3_CALL add_parameter_data(const vst3::ParamID& id, int32_t& index) override;
  // A point in the queue of id, the queue made at its first point.
  void point(vst3::ParamID id, int32_t offset, double value);
  void clear() { queues.clear(); }

  std::vector<ParamQueue> queues;
};

class EventList final : public Unowned<EventList, vst3::IEventList> {
 public:
  void* find(const vst3::TUID iid);
  int32_t SARNET_VST3_CALL get_event_count() override { return static_cast<int32_t>(events.size()); }
  vst3::tresult SARNET_VST3_CALL get_event(int32_t index, vst3::Event& e) override;
  vst3::tresult SARNET_VST3_CALL add_event(vst3::Event& e) override;
  void note_on(int32_t offset, int16_t key, float velocity);
  void note_off(int32_t offset, int16_t key, float velocity = 0.0f);
  void clear() { events.clear(); }

  std::vector<vst3::Event> events;
};

class ComponentHandler final : public Unowned<ComponentHandler, vst3::IComponentHandler> {
 public:
  void* find(const vst3::TUID iid);
  vst3::tresult SARNET_VST3_CALL begin_edit(vst3::ParamID id) override;
  vst3::tresult SARNET_VST3_CALL perform_edit(vst3::ParamID id, vst3::ParamValue normalized) override;
  vst3::tresult SARNET_VST3_CALL end_edit(vst3::ParamID id) override;
  vst3::tresult SARNET_VST3_CALL restart_component(int32_t flags) override;

  struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    vst3::ParamID id;
    double value;
  };
  std::vector<Edit> edits;
  std::vector<int32_t> restarts;
};

// The window frame; with_run_loop offers IRunLoop as X11 hosts do.
class Frame final : public Unowned<Frame, vst3::IPlugFrame, vst3::IRunLoop> {
 public:
  explicit Frame(bool with_run_loop = true) : with_run_loop_(with_run_loop) {}
  void* find(const vst3::TUID iid);
  vst3::tresult SARNET_VST3_CALL resize_view(vst3::IPlugView* view, vst3::ViewRect* new_size) override;
  vst3::tresult SARNET_VST3_CALL register_event_handler(vst3::IEventHandler* handler, int fd) override;
  vst3::tresult SARNET_VST3_CALL unregister_event_handler(vst3::IEventHandler* handler) override;
  vst3::tresult SARNET_VST3_CALL register_timer(vst3::ITimerHandler* handler, uint64_t millis) override;
  vst3::tresult SARNET_VST3_CALL unregister_timer(vst3::ITimerHandler* handler) override;

  // Runs every registered timer once and every watched descriptor's handler.
  void run_once();

  struct Timer {
    vst3::ITimerHandler* handler;
    uint64_t millis;
  };
  struct Watch {
    vst3::IEventHandler* handler;
    int fd;
  };
  std::vector<Timer> timers;
  std::vector<Watch> watches;
  std::vector<vst3::ViewRect> resizes;

 private:
  bool with_run_loop_;
};

// UTF-16 and back for the tests' comparisons.
std::string narrow(const vst3::char16* text);
std::u16string widen(const std::string& utf8);

}  // namespace tools::vst3_host
