#include "common/dsp/meter/harmonic_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace common::dsp {

HarmonicMeter::HarmonicMeter(float sample_rate, int top)
    : hann_(std::max<size_t>(64, static_cast<size_t>(std::floor(0.06f * sample_rate)))),
      sample_rate_(sample_rate),
      nyquist_guard_(0.45f * sample_rate),
      top_(std::clamp(top, 1, kBins)) {
  const float n = static_cast<float>(hann_.size());
  for (size_t i = 0; i < hann_.size(); ++i)
    hann_[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / n);
  level_db_.fill(kNone);
}

void HarmonicMeter::restart() noexcept {
  pos_ = 0;
  level_db_.fill(kNone);
}

void HarmonicMeter::begin_window(float note_hz) noexcept {
  f0_ = note_hz > 0.0f ? note_hz : 0.0f;
  bins_ = 0;
  coef_.fill(0.0f);
  s1_.fill(0.0f);
  s2_.fill(0.0f);
  if (f0_ <= 0.0f) return;
  const float w = 2.0f * std::numbers::pi_v<float> * f0_ / sample_rate_;
  for (int k = 1; k <= top_ && static_cast<float>(k) * f0_ < nyquist_guard_; ++k) {
    coef_[static_cast<size_t>(k - 1)] = 2.0f * std::cos(w * static_cast<float>(k));
    bins_ = k;
  }
}

void HarmonicMeter::end_window() noexcept {
  // Hann coherent gain 1/2 times Goertzel gain N/2: 4/N turns the bin into a peak amplitude.
  const float scale = 4.0f / static_cast<float>(hann_.size());
  level_db_.fill(kNone);
  for (size_t i = 0; i < static_cast<size_t>(bins_); ++i) {
    const float power = std::max(s1_[i] * s1_[i] + s2_[i] * s2_[i] - coef_[i] * s1_[i] * s2_[i], 0.0f);
    const float amplitude = scale * std::sqrt(power);
    level_db_[i] = 20.0f * std::log10(std::max(amplitude, 0.000001f));
  }
}

bool HarmonicMeter::step(float x, float note_hz) noexcept {
  if (pos_ == 0) begin_window(note_hz);
  const float xw = x * hann_[pos_];
  // Whole blocks of kBlock bins, so the fixed-width inner loop compiles to vector
  // instructions. Bins past `bins_` in the last block run too; their levels are never read.
  const size_t blocks = (static_cast<size_t>(bins_) + kBlock - 1) / kBlock;
  for (size_t b = 0; b < blocks * kBlock; b += kBlock) {
    float next[kBlock];
    for (size_t i = 0; i < kBlock; ++i) next[i] = xw + coef_[b + i] * s1_[b + i] - s2_[b + i];
    for (size_t i = 0; i < kBlock; ++i) s2_[b + i] = s1_[b + i];
    for (size_t i = 0; i < kBlock; ++i) s1_[b + i] = next[i];
  }
  if (++pos_ < hann_.size()) return false;
  pos_ = 0;
  end_window();
  return f0_ > 0.0f;
}

}  // namespace common::dsp
