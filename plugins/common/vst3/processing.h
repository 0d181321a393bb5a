#pragma once
// VST 3 ABI: the processing component, its buses, speaker arrangements, the per-block
// processing record, parameter change queues and the event list.
#include "common/vst3/base.h"

namespace vst3 {

// Category of an audio processing class in the factory.
inline constexpr char kAudioEffectCategory[] = "Audio Module Class";

enum MediaTypes : int32_t { kAudio = 0, kEvent = 1 };
enum BusDirections : int32_t { kInput = 0, kOutput = 1 };
enum BusTypes : int32_t { kMain = 0, kAux = 1 };

struct BusInfo {
  static constexpr uint32_t kDefaultActive = 1u << 0;
  static constexpr uint32_t kIsControlVoltage = 1u << 1;
  MediaType media_type;
  BusDirection direction;
  int32_t channel_count;  // MIDI channels for an event bus
  String128 name;
  BusType bus_type;
  uint32_t flags;
};

struct RoutingInfo {
  MediaType media_type;
  int32_t bus_index;
  int32_t channel;
};

namespace speaker {
inline constexpr SpeakerArrangement kLeft = 1u << 0;
inline constexpr SpeakerArrangement kRight = 1u << 1;
inline constexpr SpeakerArrangement kMono = 1u << 19;  // the single "M" speaker
inline constexpr SpeakerArrangement kStereo = kLeft | kRight;
}  // namespace speaker

class IComponent : public IPluginBase {
 public:
  virtual tresult SARNET_VST3_CALL get_controller_class_id(TUID class_id) = 0;
  virtual tresult SARNET_VST3_CALL set_io_mode(IoMode mode) = 0;
  virtual int32_t SARNET_VST3_CALL get_bus_count(MediaType type, BusDirection dir) = 0;
  virtual tresult SARNET_VST3_CALL get_bus_info(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
  virtual tresult SARNET_VST3_CALL get_routing_info(RoutingInfo& in, RoutingInfo& out) = 0;
  virtual tresult SARNET_VST3_CALL activate_bus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
  virtual tresult SARNET_VST3_CALL set_active(TBool state) = 0;
  virtual tresult SARNET_VST3_CALL set_state(IBStream* state) = 0;
  virtual tresult SARNET_VST3_CALL get_state(IBStream* state) = 0;

 protected:
  ~IComponent() = default;
};
inline constexpr Uid kIComponentIid = make_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

enum SymbolicSampleSizes : int32_t { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
inline constexpr uint32_t kNoTail = 0;
inline constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

struct ProcessSetup {
  int32_t process_mode;
  int32_t symbolic_sample_size;
  int32_t max_samples_per_block;
  SampleRate sample_rate;
};

struct AudioBusBuffers {
  int32_t num_channels;
  uint64_t silence_flags;  // bit c: every sample of channel c is 0
  union {
    float** channel_buffers32;
    double** channel_buffers64;
  };
};

class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID SARNET_VST3_CALL get_parameter_id() = 0;
  virtual int32_t SARNET_VST3_CALL get_point_count() = 0;
  virtual tresult SARNET_VST3_CALL get_point(int32_t index, int32_t& sample_offset, ParamValue& value) = 0;
  virtual tresult SARNET_VST3_CALL add_point(int32_t sample_offset, ParamValue value, int32_t& index) = 0;

 protected:
  ~IParamValueQueue() = default;
};
inline constexpr Uid kIParamValueQueueIid = make_uid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

class IParameterChanges : public FUnknown {
 public:
  virtual int32_t SARNET_VST3_CALL get_parameter_count() = 0;
  virtual IParamValueQueue* SARNET_VST3_CALL get_parameter_data(int32_t index) = 0;
  virtual IParamValueQueue* SARNET_VST3_CALL add_parameter_data(const ParamID& id, int32_t& index) = 0;

 protected:
  ~IParameterChanges() = default;
};
inline constexpr Uid kIParameterChangesIid = make_uid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

struct NoteOnEvent {
  int16_t channel;
  int16_t pitch;  // MIDI key 0..127
  float tuning;   // cents
  float velocity;
  int32_t length;
  int32_t note_id;
};

struct NoteOffEvent {
  int16_t channel;
  int16_t pitch;
  float velocity;
  int32_t note_id;
  float tuning;
};

struct DataEvent {
  uint32_t size;
  uint32_t type;
  const uint8_t* bytes;
};

struct PolyPressureEvent {
  int16_t channel;
  int16_t pitch;
  float pressure;
  int32_t note_id;
};

struct NoteExpressionValueEvent {
  uint32_t type_id;
  int32_t note_id;
  double value;
};

struct NoteExpressionTextEvent {
  uint32_t type_id;
  int32_t note_id;
  uint32_t text_len;
  const char16* text;
};

struct ChordEvent {
  int16_t root;
  int16_t bass_note;
  int16_t mask;
  uint16_t text_len;
  const char16* text;
};

struct ScaleEvent {
  int16_t root;
  int16_t mask;
  uint16_t text_len;
  const char16* text;
};

struct LegacyMidiCcOutEvent {
  uint8_t control_number;
  int8_t channel;
  int8_t value;
  int8_t value2;
};

struct Event {
  enum Types : uint16_t {
    kNoteOn = 0,
    kNoteOff = 1,
    kData = 2,
    kPolyPressure = 3,
    kNoteExpressionValue = 4,
    kNoteExpressionText = 5,
    kChord = 6,
    kScale = 7,
    kLegacyMidiCcOut = 65535,
  };
  int32_t bus_index;
  int32_t sample_offset;  // frame within the block
  TQuarterNotes ppq_position;
  uint16_t flags;
  uint16_t type;
  union {
    NoteOnEvent note_on;
    NoteOffEvent note_off;
    DataEvent data;
    PolyPressureEvent poly_pressure;
    NoteExpressionValueEvent note_expression_value;
    NoteExpressionTextEvent note_expression_text;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMidiCcOutEvent midi_cc_out;
  };
};

class IEventList : public FUnknown {
 public:
  virtual int32_t SARNET_VST3_CALL get_event_count() = 0;
  virtual tresult SARNET_VST3_CALL get_event(int32_t index, Event& e) = 0;
  virtual tresult SARNET_VST3_CALL add_event(Event& e) = 0;

 protected:
  ~IEventList() = default;
};
inline constexpr Uid kIEventListIid = make_uid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

struct ProcessContext;  // transport and tempo; not read here

struct ProcessData {
  int32_t process_mode;
  int32_t symbolic_sample_size;
  int32_t num_samples;
  int32_t num_inputs;
  int32_t num_outputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* input_parameter_changes;
  IParameterChanges* output_parameter_changes;
  IEventList* input_events;
  IEventList* output_events;
  ProcessContext* process_context;
};

class IAudioProcessor : public FUnknown {
 public:
  virtual tresult SARNET_VST3_CALL set_bus_arrangements(SpeakerArrangement* inputs, int32_t num_ins,
                                                        SpeakerArrangement* outputs, int32_t num_outs) = 0;
  virtual tresult SARNET_VST3_CALL get_bus_arrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) = 0;
  virtual tresult SARNET_VST3_CALL can_process_sample_size(int32_t symbolic_sample_size) = 0;
  virtual uint32_t SARNET_VST3_CALL get_latency_samples() = 0;
  virtual tresult SARNET_VST3_CALL setup_processing(ProcessSetup& setup) = 0;
  virtual tresult SARNET_VST3_CALL set_processing(TBool state) = 0;
  virtual tresult SARNET_VST3_CALL process(ProcessData& data) = 0;
  virtual uint32_t SARNET_VST3_CALL get_tail_samples() = 0;

 protected:
  ~IAudioProcessor() = default;
};
inline constexpr Uid kIAudioProcessorIid = make_uid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// Which parts of the process context the processing reads (the flags of ProcessContext).
class IProcessContextRequirements : public FUnknown {
 public:
  virtual uint32_t SARNET_VST3_CALL get_process_context_requirements() = 0;

 protected:
  ~IProcessContextRequirements() = default;
};
inline constexpr Uid kIProcessContextRequirementsIid = make_uid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

}  // namespace vst3
