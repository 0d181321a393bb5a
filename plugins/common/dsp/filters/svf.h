#pragma once
// One state-variable filter section in the trapezoidal (zero-delay feedback) form:
//   d = x - ic2;  bp = g1 ic1 + g2 d;  lp = ic2 + g2 ic1 + g3 d
//   ic1 <- 2 bp - ic1;  ic2 <- 2 lp - ic2;  y = m0 x + m1 bp + m2 lp
// with g = tan(pi f / rate), k = 1 / Q, g1 = 1 / (1 + g (g + k)), g2 = g g1, g3 = g g2.
// `clear` zeroes the two states and keeps the coefficients; `design_*` sets the
// coefficients and output weights and keeps the states.
#include <algorithm>
#include <cmath>
#include <numbers>

namespace common::dsp {

struct SvfCoefs {
  float g1 = 1, g2 = 0, g3 = 0;
  float m0 = 1, m1 = 0, m2 = 0;  // output weights of x, band-pass, low-pass
  float k = 2;                   // 1 / Q, kept for the high-pass weights
};

// f = hz / rate is clamped to 0.000001..0.49; q below 0.001 counts as 0.001.
inline SvfCoefs design_svf(float sample_rate, float hz, float q) noexcept {
  const float f = std::clamp(hz / sample_rate, 0.000001f, 0.49f);
  const float g = std::tan(std::numbers::pi_v<float> * f);
  SvfCoefs c;
  c.k = 1.0f / std::max(q, 0.001f);
  c.g1 = 1.0f / (1.0f + g * (g + c.k));
  c.g2 = g * c.g1;
  c.g3 = g * c.g2;
  return c;
}

inline SvfCoefs design_svf_lowpass(float sample_rate, float hz, float q) noexcept {
  SvfCoefs c = design_svf(sample_rate, hz, q);
  c.m0 = 0.0f;
  c.m1 = 0.0f;
  c.m2 = 1.0f;
  return c;
}

inline SvfCoefs design_svf_highpass(float sample_rate, float hz, float q) noexcept {
  SvfCoefs c = design_svf(sample_rate, hz, q);
  c.m0 = 1.0f;
  c.m1 = -c.k;
  c.m2 = -1.0f;
  return c;
}

struct Svf {
  SvfCoefs c;
  float ic1 = 0, ic2 = 0;

  void clear() noexcept { ic1 = ic2 = 0; }
  float step(float x) noexcept {
    const float d = x - ic2;
    const float bp = c.g1 * ic1 + c.g2 * d;
    const float lp = ic2 + c.g2 * ic1 + c.g3 * d;
    ic1 = 2.0f * bp - ic1;
    ic2 = 2.0f * lp - ic2;
    return c.m0 * x + c.m1 * bp + c.m2 * lp;
  }
};

}  // namespace common::dsp
