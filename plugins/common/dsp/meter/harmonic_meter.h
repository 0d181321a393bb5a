#pragma once
// Measures how strong harmonics 1..32 of a given fundamental already are in a signal: one
// Goertzel bin per harmonic over consecutive, non-overlapping periodic-Hann windows of
// N = max(64, floor(0.06 rate)) samples. The fundamental is frozen at the start of each window.
// Construction allocates the window; everything after it is allocation-free (audio thread).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace common::dsp {

class HarmonicMeter {
 public:
  static constexpr int kBins = 32;         // harmonics 1..32
  static constexpr float kNone = -120.0f;  // level of a harmonic that was not measured
  static constexpr size_t kBlock = 4;      // bins stepped together; kBins is a multiple

  // Measures harmonics 1..`top` (clamped to 1..kBins); the others always read kNone. A caller
  // that reads only the lower harmonics saves stepping the bins it never reads.
  explicit HarmonicMeter(float sample_rate, int top = kBins);

  // audio thread
  // Discards the running window: the next step begins a new one, all levels back to none.
  void restart() noexcept;
  // One sample. `note_hz` is read only when a window begins (0 = no note: nothing measured).
  // True when this sample completed a window that was analysed at a fundamental above 0.
  bool step(float x, float note_hz) noexcept;

  // Peak amplitude of harmonic k (1..32) in dB from the last window, kNone when not measured.
  float level_db(int k) const noexcept { return level_db_[static_cast<size_t>(k - 1)]; }
  float f0() const noexcept { return f0_; }
  uint64_t pos() const noexcept { return pos_; }
  uint64_t window_length() const noexcept { return hann_.size(); }

 private:
  void begin_window(float note_hz) noexcept;
  void end_window() noexcept;

  std::vector<float> hann_;
  float sample_rate_;
  float nyquist_guard_;  // 0.45 rate: harmonics at or above it are not measured
  uint64_t pos_ = 0;
  float f0_ = 0.0f;
  int top_;
  int bins_ = 0;  // harmonics up to top_ below the guard; a prefix since k f0 grows with k
  static_assert(kBins % kBlock == 0);
  std::array<float, kBins> coef_{};
  std::array<float, kBins> s1_{};
  std::array<float, kBins> s2_{};
  std::array<float, kBins> level_db_{};
};

}  // namespace common::dsp
