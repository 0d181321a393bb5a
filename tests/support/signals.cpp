/*
 * Makes sine test signals and measures level, frequency and pitch distance in sample buffers. The
 * functions keep no state, and the sums run in double so that long buffers lose little precision.
 * Levels are floored before the logarithm, so silence gives a finite dB value.
 */
#include "support/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace test {

std::vector<float> sine(float hz, float amplitude, float sample_rate, size_t n, float phase_cycles) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    // Phase counts in cycles, so 0.25 starts at the positive peak. Computing it from i avoids
    // accumulated rounding error.
    const double ph = static_cast<double>(phase_cycles) +
                      static_cast<double>(hz) * static_cast<double>(i) / static_cast<double>(sample_rate);
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * ph));
  }
  return out;
}

Measure measure(const float* x, size_t n) {
  Measure m;
  // An empty buffer keeps the defaults, whose -120 dB equals the 1e-6 floor below.
  if (n == 0) return m;
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
    m.peak = std::max(m.peak, std::fabs(x[i]));
  }
  m.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
  m.rms_db = 20.0f * std::log10(std::max(m.rms, 1e-6f));
  m.peak_db = 20.0f * std::log10(std::max(m.peak, 1e-6f));
  return m;
}

std::function<float(size_t)> tone(double hz, double amplitude, double sample_rate) {
  return [=](size_t i) {
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / sample_rate));
  };
}

double amplitude_at(const std::vector<float>& x, double hz, double sample_rate, size_t from) {
  double re = 0, im = 0, wsum = 0;
  // `from` must be less than x.size(); the unsigned difference would wrap beyond it, and an empty
  // range would divide by zero.
  const size_t n = x.size() - from;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    const double ph = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / sample_rate;
    re += w * x[from + i] * std::cos(ph);
    im += w * x[from + i] * std::sin(ph);
    wsum += w;
  }
  // A sine of amplitude A correlates to about A * wsum / 2, hence the factor 2. Taking hypot of
  // both parts makes the result independent of phase.
  return 2.0 * std::hypot(re, im) / wsum;
}

float peak(const std::vector<float>& x, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

double zero_crossing_hz(const std::vector<float>& x, double sample_rate, size_t from, size_t to) {
  std::vector<double> crossings;
  // Samples -1 and 3 cross a quarter of the way between them, so the position is i - 1 + 0.25.
  for (size_t i = from + 1; i < std::min(to, x.size()); ++i)
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) crossings.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  if (crossings.size() < 3) return 0.0;
  // N crossings span N - 1 periods: three crossings over 200 samples at 48000 Hz give 48000 * 2 /
  // 200 = 480 Hz.
  return sample_rate * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
}

double db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

}  // namespace test
