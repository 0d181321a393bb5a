#pragma once
// Ghost harmonics: for harmonics 2..10 of the sub, a gain that fills the gap between a 1/k
// target series (harmonic 2 at the full sub level at 100 %) and what the input's high band
// already carries, faded in over the half octave above max(ghost_from, split). The waveform
// is built from the voice's own phase, so it stays locked to the sine.
#include <array>

#include "common/dsp/meter/harmonic_meter.h"
#include "sarnet/core/settings.h"

namespace sarnet::core {

class Ghost {
 public:
  static constexpr int kFirst = 2;
  static constexpr int kLast = 10;
  static constexpr int kCount = kLast - kFirst + 1;
  static constexpr float kSilentGain = 0.00001f;  // gains at or below this are skipped

  explicit Ghost(float sample_rate) noexcept;

  void configure(const Settings& s) noexcept;
  // audio thread
  void clear() noexcept;          // present levels and gains back to 0
  void clear_present() noexcept;  // a note command discarded the analysis
  // Takes the present amplitudes of a window the meter just completed at a real fundamental.
  void take_levels(const common::dsp::HarmonicMeter& m) noexcept;
  // One smoothing step of the gains for the fundamental `f` (0 = none) and the smoothed
  // sub level `level_lin`.
  void update(float f, float level_lin) noexcept;
  // Sum of G_k sin(k x) for the fundamental's sin x and cos x (harmonics by recurrence).
  float wave(float sin1, float cos1) const noexcept;
  bool sounding() const noexcept { return top_ >= kFirst; }

  float present(int k) const noexcept { return present_[idx(k)]; }  // H_k
  float gain(int k) const noexcept { return gain_[idx(k)]; }        // G_k
  float start_hz() const noexcept { return from_hz_; }              // max(ghost_from, split)

 private:
  static size_t idx(int k) noexcept { return static_cast<size_t>(k - kFirst); }
  void compute_targets(float f, float level_lin) noexcept;
  // Lanes beyond the nine harmonics stay 0; whole groups of four let the gain update vectorise.
  static constexpr size_t kLanes = 12;

  float c10_;                           // gain smoothing, c(10 ms)
  float guard_;                         // 0.45 rate: harmonics at or above it get no ghost
  float amount_ = 0.0f;                 // ghost / 100
  float from_hz_ = 300.0f;              // F
  std::array<float, kLanes> series_{};  // 2 amount / k
  std::array<float, kLanes> present_{};
  std::array<float, kLanes> gain_{};
  std::array<float, kLanes> active_{};  // gain_ where above kSilentGain, else 0
  // The targets the gains move toward, and what they were computed from: they change only
  // when the fundamental, the level, the present levels or the settings do.
  std::array<float, kLanes> target_{};
  float target_f_ = 0.0f;
  float target_level_ = 0.0f;
  bool targets_stale_ = true;
  int top_ = 0;          // highest harmonic with an active gain, 0 when none
  bool resting_ = true;  // every gain is exactly 0
};

}  // namespace sarnet::core
