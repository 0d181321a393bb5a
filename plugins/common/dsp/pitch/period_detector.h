#pragma once
// YIN-style period detector: squared-difference function, cumulative-mean normalisation, an
// absolute threshold with a local-minimum descent, a fallback to the global minimum, and
// parabolic interpolation of the chosen lag (de Cheveigné & Kawahara, 2002). Optionally the
// difference is level-balanced: each lagged copy is compared after both are scaled to the same
// energy, so a note whose level falls or rises from one period to the next (a plucked or
// slapped string right after its attack, a note swelling in) still repeats at its period.
// The detector keeps no state between calls; `cmnd` is caller-owned scratch, sized once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace common::dsp {

struct PeriodDetector {
  // Normalised difference by lag (index 0 is lag 0); overwritten by every call. Length
  // tau_max + 4 for the longest lag the caller asks for.
  std::vector<float> cmnd;
  float threshold = 0.15f;
  // d(tau) = (ex + ey) (1 - r / sqrt(ex ey)) instead of ex + ey - 2 r, where ex and ey are the
  // energies of the compared stretch and its lagged copy and r their product sum: the same
  // value when the two carry equal energy.
  bool balance_levels = false;

  explicit PeriodDetector(size_t length) : cmnd(length, 0.0f) {}
};

struct PeriodEstimate {
  float frequency_hz;
  float clarity;  // 1 - cmnd at the chosen integer lag, clamped to [0, 1]
  uint32_t lag;   // the chosen integer lag
};

// Fundamental of `samples` (oldest first) searched between min_hz and max_hz, or nothing when
// the window is too short, silent (mean square below 1e-9) or not periodic enough.
// audio thread; allocation-free.
std::optional<PeriodEstimate> detect(PeriodDetector& detector, std::span<const float> samples, float sample_rate,
                                     float min_hz, float max_hz) noexcept;

// The same detector comparing only the first `compare` samples (which may be fewer than the
// longest lag) with their lagged copies; `samples` must hold compare + tau_max + 1 values. Fed
// a window newest first, it reads the most recent audio: the reading then covers the newest
// compare + lag + 1 samples. audio thread; allocation-free.
std::optional<PeriodEstimate> detect_compared(PeriodDetector& detector, std::span<const float> samples, size_t compare,
                                              float sample_rate, float min_hz, float max_hz) noexcept;

// The lag the detector settles on, given the normalised values over lags 0 .. tau_max + 1: the
// first lag in [tau_min, tau_max) below `threshold`, followed down while values fall strictly;
// failing that, the smallest value's lag (the first on ties) if that value is at most 0.35.
std::optional<size_t> select_lag(std::span<const float> cmnd, size_t tau_min, size_t tau_max, float threshold) noexcept;

// Offset of a parabola's vertex through (-1, a), (0, b), (1, c), clamped to [-1, 1];
// 0 when the curvature is within 1e-12 of zero.
float parabolic_shift(float a, float b, float c) noexcept;

}  // namespace common::dsp
