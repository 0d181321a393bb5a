#pragma once
// One-pole smoothing y <- y + (x - y) c, with c(tau) = 1 - exp(-1 / (tau * rate * 0.001)),
// tau in milliseconds. Used for every smoothed control, envelope and meter of the engine.
#include <cmath>

namespace common::dsp {

inline float one_pole_coef(float tau_ms, float sample_rate) noexcept {
  return 1.0f - std::exp(-1.0f / (tau_ms * sample_rate * 0.001f));
}

inline void one_pole_step(float& y, float target, float c) noexcept { y += (target - y) * c; }

}  // namespace common::dsp
