#pragma once
// The engine's plain snapshot for the editor, filled about thirty times per second of audio
// on the audio thread and copied by value through the editor link.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Whether two snapshots hold the same values, bit for bit (a NaN that marks "none" equals
// itself), so the editor can tell a snapshot that changes nothing it shows from one that does.
// The members lie packed from the record's start; only its tail padding is left out.
inline constexpr size_t kFeedbackValueBytes = offsetof(Feedback, fallback) + sizeof(bool);
static_assert(sizeof(Feedback::scope_low_band) + sizeof(Feedback::scope_new) + sizeof(Feedback::note_hz) +
                      sizeof(Feedback::low_band_db) + sizeof(Feedback::new_sub_db) + sizeof(Feedback::present_db) +
                      sizeof(Feedback::ghost_db) + sizeof(Feedback::ghost_start_hz) + sizeof(Feedback::kick_count) +
                      sizeof(Feedback::last_sum_db) + sizeof(Feedback::last_offset_ms) +
                      sizeof(Feedback::audition_sum_db) + sizeof(Feedback::scope_span_ms) +
                      sizeof(Feedback::latency_samples) + sizeof(Feedback::sample_rate) + sizeof(Feedback::note_valid) +
                      sizeof(Feedback::note_midi) + sizeof(Feedback::fallback) ==
                  kFeedbackValueBytes,
              "every member is compared, and no padding lies between them");

inline bool same_values(const Feedback& a, const Feedback& b) noexcept {
  return std::memcmp(&a, &b, kFeedbackValueBytes) == 0;
}

}  // namespace sarnet::core
