#pragma once
// Signal makers and measurements shared by the tests.
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace test {

std::vector<float> sine(float hz, float amplitude, float sample_rate, size_t n, float phase_cycles = 0.0f);

struct Measure {
  float rms = 0.0f;
  float peak = 0.0f;
  float rms_db = -120.0f;
  float peak_db = -120.0f;
};
Measure measure(const float* x, size_t n);
inline Measure measure(const std::vector<float>& x) { return measure(x.data(), x.size()); }

// A sine as a function of the sample index.
std::function<float(size_t)> tone(double hz, double amplitude, double sample_rate);

// Amplitude of the component at `hz` in x[from...] (Hann-windowed correlation; other components
// must lie several bins away).
double amplitude_at(const std::vector<float>& x, double hz, double sample_rate, size_t from = 0);

// Largest magnitude in x[from, to).
float peak(const std::vector<float>& x, size_t from = 0, size_t to = std::numeric_limits<size_t>::max());

// Frequency of a clean periodic signal in x[from, to) from its rising zero crossings,
// interpolated; 0 with fewer than three crossings.
double zero_crossing_hz(const std::vector<float>& x, double sample_rate, size_t from, size_t to);

// 20 log10(a), floored at -240 dB.
double db(double amplitude);
// The interval from `ref` to `hz` in cents.
double cents(double hz, double ref);

}  // namespace test
