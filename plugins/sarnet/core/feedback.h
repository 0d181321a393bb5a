#pragma once
// The engine's plain snapshot for the editor, filled about thirty times per second of audio
// on the audio thread and copied by value through the editor link.
#include <array>
#include <cstdint>
#include <type_traits>

namespace sarnet::core {

inline constexpr int kScopePoints = 256;
inline constexpr int kGhostHarmonics = 9;  // harmonics 2..10
inline constexpr int kAuditionOffsets = 13;

struct Feedback {
  std::array<float, kScopePoints> scope_low_band{};  // low band, trigger-aligned
  std::array<float, kScopePoints> scope_new{};       // generated signal at the same points
  float note_hz = 0.0f;
  float low_band_db = -120.0f;
  float new_sub_db = -120.0f;
  std::array<float, kGhostHarmonics> present_db{};  // dB relative to the sub level, -120 = none
  std::array<float, kGhostHarmonics> ghost_db{};
  float ghost_start_hz = 300.0f;
  uint32_t kick_count = 0;
  float last_sum_db = 0.0f;  // NaN before the first measurement
  float last_offset_ms = 0.0f;
  std::array<float, kAuditionOffsets> audition_sum_db{};  // NaN where none
  float scope_span_ms = 60.0f;
  uint32_t latency_samples = 0;
  float sample_rate = 48000.0f;
  bool note_valid = false;
  uint8_t note_midi = 0;
  bool fallback = false;
};
static_assert(std::is_trivially_copyable_v<Feedback>, "Feedback crosses threads by copy");

}  // namespace sarnet::core
