#include "support/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace test {

std::vector<float> sine(float hz, float amplitude, float sample_rate, size_t n, float phase_cycles) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double ph = static_cast<double>(phase_cycles) +
                      static_cast<double>(hz) * static_cast<double>(i) / static_cast<double>(sample_rate);
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * ph));
  }
  return out;
}

Measure measure(const float* x, size_t n) {
  Measure m;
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

}  // namespace test
