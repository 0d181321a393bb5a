#pragma once
// Kick lock: detects kicks on the undelayed sidechain and, because the audio path runs one
// lookahead behind, schedules the dip exactly at the kick and the sine's restart up to 30 ms
// before it. The offset audition cycles the restart offset through 13 values, four kicks each,
// and measures after every kick how kick and sub add up in the low band.
#include <array>
#include <cstdint>
#include <optional>

#include "common/dsp/filters/biquad.h"
#include "sarnet/core/feedback.h"
#include "sarnet/core/settings.h"
#include "sarnet/core/voice.h"

namespace sarnet::core {

inline constexpr std::array<float, kAuditionOffsets> kAuditionOffsetsMs{
    -30.0f, -25.0f, -20.0f, -15.0f, -10.0f, -5.0f, 0.0f, 5.0f, 10.0f, 15.0f, 20.0f, 25.0f, 30.0f};

// A kick heard while the audition runs is measured into that offset's mean.
enum class KickKind : uint8_t { Ordinary, Audition };
// Every kick schedules two events: the dip at the kick and the sine's restart around it.
enum class KickAction : uint8_t { Duck, Restart };

struct KickEvent {
  KickKind kind = KickKind::Ordinary;
  uint64_t audition_index = 0;
  uint64_t due = 0;  // sample-counter value at which the event fires
  float offset_ms = 0.0f;
  KickAction action = KickAction::Duck;
};

// All kick lock state lives here, in plain fields; the engine calls the steps in frame order.
struct KickLock {
  static constexpr size_t kSlots = 16;
  static constexpr float kRiseRatio = 2.8f;  // fast over slow envelope: about +8.9 dB
  static constexpr float kFloor = 0.0056f;   // about -45 dBFS
  static constexpr uint32_t kPerOffset = 4;  // audition kicks per offset

  explicit KickLock(float sample_rate) noexcept;

  void configure(const Settings& s) noexcept;
  // audio thread
  void reset() noexcept;
  // A change of the audition flag clears the audition results.
  void audition_toggle(bool audition) noexcept;
  // Detection on the undelayed kick sample; a kick schedules a duck and a restart event.
  void detect(float kick, uint64_t counter, uint64_t lookahead, bool audition) noexcept;
  // Fires the events due at `counter`, in slot order.
  void fire_due(uint64_t counter, Voice& voice, float phase_deg) noexcept;
  // One duck envelope step; returns the duck factor for the sine's amplitude. With Kick lock off
  // there is no dip, and a duck fired meanwhile leaves nothing pending.
  float duck_step() noexcept;
  // The kick-and-sub sum over the 60 ms after each kick, on the delayed kick's low band. With
  // Kick lock off nothing is measured and a measurement under way is abandoned.
  void measure(float kick_delayed, float new_sub) noexcept;

  // fixed by the sample rate
  float sample_rate;
  float c_fast, c_slow, c_attack;
  uint64_t holdoff_frames;  // 60 ms
  uint64_t measure_frames;  // 60 ms

  // from the active settings
  bool lock_on = false;
  float kick_offset_ms = 0.0f;
  float duck_depth = 0.0f;    // 1 - 10^(-kick_duck / 20)
  float release_keep = 1.0f;  // 1 - c(kick_release / 3)

  // audio thread
  std::array<std::optional<KickEvent>, kSlots> slots{};
  size_t pending = 0;  // slots in use
  float env_fast = 0.0f, env_slow = 0.0f;
  uint64_t holdoff = 0;
  float duck_env = 0.0f;
  bool duck_attack = false;
  uint64_t measure_countdown = 0;
  KickKind measure_kind = KickKind::Ordinary;
  uint64_t measure_index = 0;
  float sum_mix = 0.0f, sum_kick = 0.0f, sum_sub = 0.0f;
  uint32_t kick_count = 0;
  float last_sum_db;  // NaN until the first measurement
  float last_offset_ms = 0.0f;
  bool audition_on = false;
  uint64_t audition_index = 0;
  uint32_t kicks_at_offset = 0;
  std::array<float, kAuditionOffsets> audition_mean{};  // NaN = none yet
  std::array<uint32_t, kAuditionOffsets> audition_count{};
  common::dsp::Biquad kick_lowpass;  // 150 Hz

 private:
  void clear_audition() noexcept;
  void schedule(const KickEvent& e) noexcept;
  void finish_measurement() noexcept;
};

}  // namespace sarnet::core
