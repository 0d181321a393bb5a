#include "common/dsp/pitch/period_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace common::dsp {
namespace {

// Float to a lag count: truncates toward zero and saturates; negatives and NaN give 0.
size_t to_lag(float x) noexcept {
  if (!(x > 0.0f)) return 0;
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  if (x >= static_cast<float>(kMax)) return kMax;
  return static_cast<size_t>(x);
}

// Sum of squares of the first `w` samples, in increasing index order.
float energy(const float* x, size_t w) noexcept {
  float e = 0.0f;
  for (size_t k = 0; k < w; ++k) e += x[k] * x[k];
  return e;
}

// s(tau) = sum over k < w of term(x[k], x[k + tau]) for every tau in [1, last], written to
// d[tau]. Lags are taken kLagBlock at a time with k in the outer loop: each lag still sums in
// increasing k, so the values equal a one-lag loop bit for bit, while a block's lags are summed
// side by side in vectors. A block holds several vectors, so that several independent sums are
// in flight at once rather than each step waiting on the one before. The last block is moved
// back to end at `last`; the lags it shares with the block before are summed again, to the same
// values.
using Lanes = float __attribute__((vector_size(16)));  // four lags summed side by side
constexpr size_t kLanes = sizeof(Lanes) / sizeof(float);
constexpr size_t kVectors = 8;
constexpr size_t kLagBlock = kLanes * kVectors;

Lanes load_lanes(const float* p) noexcept {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The vectors of a block are written out one by one (a loop over them is not unrolled at every
// optimisation level, and would keep the sums in memory).
template <class Term, size_t... V>
void lag_block(const float* x, size_t w, size_t tau0, float* d, Term term, std::index_sequence<V...>) noexcept {
  Lanes acc[kVectors] = {};
  for (size_t k = 0; k < w; ++k) {
    const Lanes xk = x[k] - Lanes{};  // x[k] in every lane
    const float* y = x + k + tau0;
    ((acc[V] += term(xk, load_lanes(y + V * kLanes))), ...);
  }
  std::memcpy(d + tau0, acc, sizeof acc);
}

template <class Term>
void lag_sums(const float* x, size_t w, size_t last, float* d, Term term) noexcept {
  if (last < kLagBlock) {
    for (size_t tau = 1; tau <= last; ++tau) {
      float sum = 0.0f;
      for (size_t k = 0; k < w; ++k) sum += term(x[k], x[k + tau]);
      d[tau] = sum;
    }
    return;
  }
  for (size_t tau0 = 1; tau0 <= last; tau0 += kLagBlock)
    lag_block(x, w, std::min(tau0, last + 1 - kLagBlock), d, term, std::make_index_sequence<kVectors>{});
}

// d(tau) = sum over k < w of (x[k] - x[k + tau])^2.
void differences(const float* x, size_t w, size_t last, float* d) noexcept {
  lag_sums(x, w, last, d, [](auto a, auto b) {
    const auto e = a - b;
    return e * e;
  });
}

// The level-balanced d(tau) for every tau in [1, last], from the product sums; the lagged
// copy's energy slides along in double, so that a loud stretch leaving it does not leave
// rounding behind.
void balanced_differences(const float* x, size_t w, size_t last, float* d) noexcept {
  lag_sums(x, w, last, d, [](auto a, auto b) { return a * b; });
  const auto ex = static_cast<double>(energy(x, w));
  double ey = ex;
  for (size_t tau = 1; tau <= last; ++tau) {
    const auto enter = static_cast<double>(x[tau + w - 1]);
    const auto leave = static_cast<double>(x[tau - 1]);
    ey = std::max(0.0, ey + enter * enter - leave * leave);
    const double scale = std::sqrt(ex * ey);
    const auto r = static_cast<double>(d[tau]);
    d[tau] = static_cast<float>(scale > 0.0 ? std::max(0.0, (ex + ey) * (1.0 - r / scale)) : ex + ey);
  }
}

// First lag in [lo, hi) below the threshold, followed down while values fall strictly; hi if
// none is below.
size_t threshold_lag(const float* cmnd, size_t lo, size_t hi, float threshold) noexcept {
  for (size_t tau = lo; tau < hi; ++tau) {
    if (!(cmnd[tau] < threshold)) continue;
    while (tau + 1 < hi && cmnd[tau + 1] < cmnd[tau]) ++tau;
    return tau;
  }
  return hi;
}

// Lag of the smallest value in [lo, hi), the first one on ties.
size_t minimum_lag(const float* cmnd, size_t lo, size_t hi) noexcept {
  size_t best = lo;
  for (size_t tau = lo + 1; tau < hi; ++tau)
    if (cmnd[tau] < cmnd[best]) best = tau;
  return best;
}

constexpr float kFallbackLimit = 0.35f;
constexpr float kSilenceMeanSquare = 1e-9f;  // -90 dBFS RMS over the compared window

}  // namespace

std::optional<size_t> select_lag(std::span<const float> cmnd, size_t tau_min, size_t tau_max,
                                 float threshold) noexcept {
  const size_t tau = threshold_lag(cmnd.data(), tau_min, tau_max, threshold);
  if (tau < tau_max) return tau;
  const size_t best = minimum_lag(cmnd.data(), tau_min, tau_max);
  if (cmnd[best] > kFallbackLimit) return std::nullopt;
  return best;
}

float parabolic_shift(float a, float b, float c) noexcept {
  const float den = a - 2.0f * b + c;
  if (!(std::fabs(den) > 1e-12f)) return 0.0f;
  return std::clamp((a - c) * 0.5f / den, -1.0f, 1.0f);
}

namespace {

// The detector proper on `x`, comparing its first `w` samples with lags up to tau_max + 1.
std::optional<PeriodEstimate> detect_lags(PeriodDetector& detector, const float* x, size_t w, size_t tau_min,
                                          size_t tau_max, float sample_rate) noexcept {
  float* cmnd = detector.cmnd.data();
  // Silence repeats nowhere; the scratch says so for readers of it.
  if (static_cast<float>(w) * kSilenceMeanSquare > energy(x, w)) {
    std::fill(cmnd, cmnd + tau_max + 2, 1.0f);
    return std::nullopt;
  }

  cmnd[0] = 1.0f;
  // d(tau), normalised in place below
  if (detector.balance_levels)
    balanced_differences(x, w, tau_max + 1, cmnd);
  else
    differences(x, w, tau_max + 1, cmnd);
  float running = 0.0f;
  for (size_t tau = 1; tau <= tau_max + 1; ++tau) {
    const float d = cmnd[tau];
    running += d;
    cmnd[tau] = running > 0.0f ? d * static_cast<float>(tau) / running : 1.0f;
  }

  const auto chosen = select_lag(detector.cmnd, tau_min, tau_max, detector.threshold);
  if (!chosen) return std::nullopt;
  const size_t tau = *chosen;
  const float b = cmnd[tau];
  const float shift = parabolic_shift(cmnd[tau - 1], b, cmnd[tau + 1]);
  return PeriodEstimate{sample_rate / (static_cast<float>(tau) + shift), std::clamp(1.0f - b, 0.0f, 1.0f),
                        static_cast<uint32_t>(tau)};
}

struct LagRange {
  size_t tau_min, tau_max;
};

// The searched lags, or nothing when the range is degenerate or the scratch too short.
std::optional<LagRange> lag_range(const PeriodDetector& detector, float sample_rate, float min_hz,
                                  float max_hz) noexcept {
  const size_t length = detector.cmnd.size();
  size_t tau_max = to_lag(std::ceil(sample_rate / min_hz));
  tau_max = length < 2 ? 0 : std::min(tau_max, length - 2);  // cmnd holds lags up to tau_max + 1
  const size_t tau_min = std::max<size_t>(to_lag(std::floor(sample_rate / max_hz)), 2);
  if (tau_max <= tau_min || tau_max - tau_min <= 2) return std::nullopt;
  return LagRange{tau_min, tau_max};
}

}  // namespace

std::optional<PeriodEstimate> detect(PeriodDetector& detector, std::span<const float> samples, float sample_rate,
                                     float min_hz, float max_hz) noexcept {
  const auto range = lag_range(detector, sample_rate, min_hz, max_hz);
  const size_t n = samples.size();
  if (!range || n < range->tau_max + 2) return std::nullopt;
  const size_t w = n - range->tau_max - 1;
  if (w < range->tau_max) return std::nullopt;
  return detect_lags(detector, samples.data(), w, range->tau_min, range->tau_max, sample_rate);
}

std::optional<PeriodEstimate> detect_compared(PeriodDetector& detector, std::span<const float> samples, size_t compare,
                                              float sample_rate, float min_hz, float max_hz) noexcept {
  const auto range = lag_range(detector, sample_rate, min_hz, max_hz);
  if (!range || compare == 0 || samples.size() < compare + range->tau_max + 1) return std::nullopt;
  return detect_lags(detector, samples.data(), compare, range->tau_min, range->tau_max, sample_rate);
}

}  // namespace common::dsp
