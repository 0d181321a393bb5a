#pragma once
// The engine's plain snapshot for the editor, filled about thirty times per second of audio
// on the audio thread and copied by value through the editor link.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace sarnet::core {

inline constexpr int kScopePoints = 256;
inline constexpr int kGhostHarmonics = 9;  // harmonics 2..10
inline constexpr int kAuditionOffsets = 13;

// An array with every element `v`, for the default member values below.
template <size_t N>
constexpr std::array<float, N> filled(float v) {
  std::array<float, N> a{};
  a.fill(v);
  return a;
}

// The defaults are what the editor shows before the first snapshot arrives: -120 dB marks a
// level not measured, NaN a kick-and-sub sum not measured.
struct Feedback {
  std::array<float, kScopePoints> scope_low_band{};  // low band, trigger-aligned
  std::array<float, kScopePoints> scope_new{};       // generated signal at the same points
  float note_hz = 0.0f;
  float low_band_db = -120.0f;
  float new_sub_db = -120.0f;
  // dB relative to the sub level, -120 = none
  std::array<float, kGhostHarmonics> present_db = filled<kGhostHarmonics>(-120.0f);
  std::array<float, kGhostHarmonics> ghost_db = filled<kGhostHarmonics>(-120.0f);
  float ghost_start_hz = 300.0f;
  uint32_t kick_count = 0;
  float last_sum_db = std::numeric_limits<float>::quiet_NaN();  // NaN before the first measurement
  float last_offset_ms = 0.0f;
  // NaN where none
  std::array<float, kAuditionOffsets> audition_sum_db =
      filled<kAuditionOffsets>(std::numeric_limits<float>::quiet_NaN());
  float scope_span_ms = 60.0f;
  uint32_t latency_samples = 0;
  float sample_rate = 48000.0f;
  bool note_valid = false;
  uint8_t note_midi = 0;
  bool fallback = false;
};
static_assert(std::is_trivially_copyable_v<Feedback>, "Feedback crosses threads by copy");

}  // namespace sarnet::core
