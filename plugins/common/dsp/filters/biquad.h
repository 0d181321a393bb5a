#pragma once
// One second-order section in transposed direct form II (a0 normalised to 1):
//   y = b0 x + s1;  s1 <- b1 x - a1 y + s2;  s2 <- b2 x - a2 y
// Coefficients come from the audio-EQ cookbook. `clear` zeroes the states and keeps the
// coefficients; `design_*` sets the coefficients and keeps the states.
#include <cmath>

namespace common::dsp {

struct BiquadCoefs {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Cookbook low-pass / high-pass at `hz`, quality `q`; f = hz / rate is clamped to 0.00001..0.49.
BiquadCoefs design_lowpass(float sample_rate, float hz, float q) noexcept;
BiquadCoefs design_highpass(float sample_rate, float hz, float q) noexcept;

struct Biquad {
  BiquadCoefs c;
  float s1 = 0, s2 = 0;

  void clear() noexcept { s1 = s2 = 0; }
  [[gnu::always_inline]] float step(float x) noexcept {
    const float y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
  }
};

}  // namespace common::dsp
