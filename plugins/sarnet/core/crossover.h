#pragma once
// The band split of one channel: two cascaded second-order Butterworth sections (Q = 1/sqrt 2)
// per band, which makes each band a fourth-order Linkwitz-Riley filter. The bands sum to an
// all-pass (magnitude 1, -180 degrees at the split), not to the input. `design` sets the
// coefficients and keeps the states; `clear` zeroes the states and keeps the coefficients.
#include <array>
#include <numbers>

#include "common/dsp/filters/biquad.h"

namespace sarnet::core {

struct Bands {
  float low = 0.0f;
  float high = 0.0f;
};

struct Crossover {
  static constexpr float kQ = std::numbers::sqrt2_v<float> / 2.0f;

  // low-pass 1, low-pass 2, high-pass 1, high-pass 2
  std::array<common::dsp::Biquad, 4> sections;

  void design(float sample_rate, float split) noexcept {
    const auto lp = common::dsp::design_lowpass(sample_rate, split, kQ);
    const auto hp = common::dsp::design_highpass(sample_rate, split, kQ);
    sections[0].c = lp;
    sections[1].c = lp;
    sections[2].c = hp;
    sections[3].c = hp;
  }
  void clear() noexcept {
    for (auto& s : sections) s.clear();
  }
  // audio thread
  [[gnu::always_inline]] Bands split_sample(float x) noexcept {
    return {sections[1].step(sections[0].step(x)), sections[3].step(sections[2].step(x))};
  }
};

}  // namespace sarnet::core
