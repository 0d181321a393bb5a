#pragma once
// Sine and cosine of a phase given in cycles, for oscillators whose phase runs in [0, 1):
// the phase folds into a quarter cycle either side of 0 and an odd polynomial of degree 11
// (the Taylor series, whose first omitted term bounds the error by 6e-8 there) gives the sine.
// The polynomial is evaluated in Estrin's form, whose chain of dependent operations is about
// half as long as Horner's: per-sample code waits on that chain, not on the operation count.

namespace common::dsp {

// sin(2 pi c) for |c| < 2^21, within 1e-6 of the exact value.
inline float sin_cycles(float c) noexcept {
  // Adding and subtracting 1.5 * 2^23 rounds to the nearest integer in the default rounding
  // mode (the compiler may not fold it without fast-math): x is c less its nearest whole cycle.
  constexpr float kRound = 12582912.0f;
  float x = c - ((c + kRound) - kRound);  // [-0.5, 0.5]
  x = x > 0.25f ? 0.5f - x : x;
  x = x < -0.25f ? -0.5f - x : x;  // [-0.25, 0.25]: sin is symmetric about the quarter points
  const float z = 6.28318530717958647692f * x;
  const float z2 = z * z;
  const float z4 = z2 * z2;
  constexpr float k3 = -1.0f / 6.0f, k5 = 1.0f / 120.0f, k7 = -1.0f / 5040.0f, k9 = 1.0f / 362880.0f,
                  k11 = -1.0f / 39916800.0f;
  const float low = 1.0f + k3 * z2;
  const float mid = k5 + k7 * z2;
  const float high = k9 + k11 * z2;
  return z * (low + z4 * (mid + z4 * high));
}

// cos(2 pi c) = sin(2 pi (c + 1/4)).
inline float cos_cycles(float c) noexcept { return sin_cycles(c + 0.25f); }

}  // namespace common::dsp
