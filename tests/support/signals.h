#pragma once
// Signal makers and measurements shared by the tests.
#include <cstddef>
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

}  // namespace test
