/*
 * Both designs take cosine, alpha and a0 from one helper and divide each coefficient by a0,
 * because Biquad::step has no a0 term.
 */
#include "common/dsp/filters/biquad.h"

#include <algorithm>
#include <numbers>

namespace common::dsp {
namespace {
struct Trig {
  float c, alpha, a0;
};
Trig trig(float sample_rate, float hz, float q) {
  // Below half the rate sin(w) stays positive, so a positive q keeps the poles inside the unit
  // circle; 30 kHz at 48 kHz becomes 23.52 kHz.
  const float f = std::clamp(hz / sample_rate, 0.00001f, 0.49f);
  const float w = 2.0f * std::numbers::pi_v<float> * f;
  const float alpha = std::sin(w) / (2.0f * q);
  return {std::cos(w), alpha, 1.0f + alpha};
}
}  // namespace

BiquadCoefs design_lowpass(float sample_rate, float hz, float q) noexcept {
  const Trig t = trig(sample_rate, hz, q);
  BiquadCoefs k;
  k.b0 = (1.0f - t.c) / 2.0f / t.a0;
  k.b1 = (1.0f - t.c) / t.a0;
  k.b2 = k.b0;
  k.a1 = -2.0f * t.c / t.a0;
  k.a2 = (1.0f - t.alpha) / t.a0;
  return k;
}

BiquadCoefs design_highpass(float sample_rate, float hz, float q) noexcept {
  const Trig t = trig(sample_rate, hz, q);
  BiquadCoefs k;
  // b0 + b1 + b2 comes to zero, which blocks DC.
  k.b0 = (1.0f + t.c) / 2.0f / t.a0;
  k.b1 = -(1.0f + t.c) / t.a0;
  k.b2 = k.b0;
  k.a1 = -2.0f * t.c / t.a0;
  k.a2 = (1.0f - t.alpha) / t.a0;
  return k;
}

}  // namespace common::dsp
