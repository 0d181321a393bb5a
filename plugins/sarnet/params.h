#pragma once
// The plug-in's 24 host-automatable parameters: ids, names, ranges, normalization, defaults,
// texts, and the current values as atomics readable from any thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sarnet/core/settings.h"

namespace sarnet {

inline constexpr uint32_t kParamCount = 24;

enum class ParamKind : uint8_t { Continuous, Integer, Choice, Switch };

struct ChoiceVariant {
  std::string_view name;  // shown to the user ("Root only")
  std::string_view id;    // saved in the state ("root")
};

struct ParamInfo {
  std::string_view id;    // stable string id; the CLAP id is its hash
  std::string_view name;  // display name
  ParamKind kind;
  float min;  // plain range; choices 0..n-1, switches 0..1
  float max;
  float def;
  float skew;  // 1 = linear; 0.5 gives the lower part of the range more travel
  std::string_view unit;
  std::span<const ChoiceVariant> variants;  // choices only
  bool is_bypass;
};

// Host order. The index is what the rest of the plug-in uses.
enum ParamIndex : uint32_t {
  kSource,
  kNote,
  kScale,
  kBends,
  kMode,
  kLevel,
  kSplit,
  kDynamics,
  kDrive,
  kGhost,
  kGhostFrom,
  kOctave,
  kGlide,
  kPhase,
  kGate,
  kKeep,
  kOutput,
  kRetrigger,
  kSnap,
  kBypass,
  kKickLock,
  kKickDuck,
  kKickRelease,
  kKickOffset,
};

const ParamInfo& param_info(uint32_t index) noexcept;
// 31-bit hash of the id: h = h * 31 + byte (mod 2^32), then the top bit cleared.
uint32_t param_clap_id(std::string_view id) noexcept;
std::optional<uint32_t> param_index_of_clap_id(uint32_t clap_id) noexcept;
std::optional<uint32_t> param_index_of(std::string_view id) noexcept;
// Number of values - 1 for stepped parameters, 0 for continuous ones.
uint32_t step_count(uint32_t index) noexcept;
bool is_stepped(uint32_t index) noexcept;
// Plain <-> normalized by the parameter's range rule (inputs clamped first).
float normalize(uint32_t index, float plain) noexcept;
float denormalize(uint32_t index, float normalized) noexcept;
// For continuous parameters: the normalized value that denormalizes exactly to `plain` (clamped
// into the range) when one exists close to normalize(plain), else normalize(plain).
float exact_normalized(uint32_t index, float plain) noexcept;
float default_normalized(uint32_t index) noexcept;

// The text the host shows for a normalized value, unit included ("-9 dBFS", "F1", "On").
std::string value_to_text(uint32_t index, float normalized);
// Parses what a user typed; nullopt when the text is refused.
std::optional<float> text_to_normalized(uint32_t index, std::string_view text);

// Receives editor-made changes so the host hears of them (begin, values, end).
class ParamGestureSink {
 public:
  virtual void gesture_begin(uint32_t index) noexcept = 0;
  virtual void gesture_value(uint32_t index, float normalized) noexcept = 0;
  virtual void gesture_end(uint32_t index) noexcept = 0;

 protected:
  ~ParamGestureSink() = default;
};

class SarnetParams {
 public:
  SarnetParams() noexcept;

  // Value for the processing: the base value, or, while the host modulates, the value of the
  // clamped sum of normalized base and modulation.
  float plain(uint32_t i) const noexcept;
  // The stored (saved) value, without modulation.
  float base_plain(uint32_t i) const noexcept;
  float normalized(uint32_t i) const noexcept;
  // From the host's value events and the editor: the plain value of the clamped normalized value.
  void set_normalized(uint32_t i, float n) noexcept;
  // From a loaded state: stored unchanged (the engine refuses what is out of range).
  void set_plain(uint32_t i, float v) noexcept;
  // Host modulation, already divided by the step count.
  void set_modulation(uint32_t i, float amount) noexcept;
  float modulation(uint32_t i) const noexcept;

  // The engine's Settings record from the current values.
  core::Settings settings() const noexcept;

  // Editor-side changes: set the value and tell the sink (if any) so the host hears of it.
  void set_gesture_sink(ParamGestureSink* sink) noexcept { sink_.store(sink); }
  void begin_gesture(uint32_t i) noexcept;
  void set_from_editor(uint32_t i, float n) noexcept;
  void end_gesture(uint32_t i) noexcept;

 private:
  std::array<std::atomic<float>, kParamCount> base_;
  std::array<std::atomic<float>, kParamCount> mod_;
  std::atomic<ParamGestureSink*> sink_{nullptr};
};
static_assert(std::atomic<float>::is_always_lock_free, "parameters are read on the audio thread");

}  // namespace sarnet
