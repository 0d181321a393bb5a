#pragma once
// Sine and cosine of a phase given in cycles, for oscillators whose phase runs in [0, 1):
// the phase folds into a quarter cycle either side of 0 and an odd polynomial of degree 11
// (the Taylor series, whose first omitted term bounds the error by 6e-8 there) gives the sine.
// A few multiplications, no table, no branch the compiler cannot turn into a select.
#include <cstdint>
#include <numbers>

namespace common::dsp {

// sin(2 pi c) for |c| < 2^31, within 1e-6 of the exact value.
inline float sin_cycles(float c) noexcept {
  float x = c - static_cast<float>(static_cast<int32_t>(c));  // (-1, 1): the whole cycles go
  x = x > 0.5f ? x - 1.0f : x;
  x = x < -0.5f ? x + 1.0f : x;  // [-0.5, 0.5]
  x = x > 0.25f ? 0.5f - x : x;
  x = x < -0.25f ? -0.5f - x : x;  // [-0.25, 0.25]: sin is symmetric about the quarter points
  const float z = 2.0f * std::numbers::pi_v<float> * x;
  const float z2 = z * z;
  constexpr float k3 = -1.0f / 6.0f, k5 = 1.0f / 120.0f, k7 = -1.0f / 5040.0f, k9 = 1.0f / 362880.0f,
                  k11 = -1.0f / 39916800.0f;
  return z * (1.0f + z2 * (k3 + z2 * (k5 + z2 * (k7 + z2 * (k9 + z2 * k11)))));
}

// cos(2 pi c) = sin(2 pi (c + 1/4)).
inline float cos_cycles(float c) noexcept { return sin_cycles(c + 0.25f); }

}  // namespace common::dsp
