#include "sarnet/core/ghost.h"

#include <algorithm>
#include <cmath>

#include "common/dsp/one_pole.h"

namespace sarnet::core {
namespace {

constexpr std::array<float, Ghost::kCount> log2_k() {
  // log2(k) for k = 2..10: one logarithm per frame then serves all nine fades.
  return {1.0f, 1.5849625f, 2.0f, 2.3219281f, 2.5849625f, 2.8073549f, 3.0f, 3.169925f, 3.3219281f};
}
constexpr std::array<float, Ghost::kCount> kLog2K = log2_k();

}  // namespace

Ghost::Ghost(float sample_rate) noexcept
    : c10_(common::dsp::one_pole_coef(10.0f, sample_rate)), guard_(0.45f * sample_rate) {}

void Ghost::configure(const Settings& s) noexcept {
  amount_ = s.ghost / 100.0f;
  from_hz_ = std::max(s.ghost_from, s.split);
  for (int k = kFirst; k <= kLast; ++k) series_[idx(k)] = 2.0f * amount_ / static_cast<float>(k);
}

void Ghost::clear() noexcept {
  present_.fill(0.0f);
  gain_.fill(0.0f);
  active_.fill(0.0f);
  top_ = 0;
}

void Ghost::clear_present() noexcept { present_.fill(0.0f); }

void Ghost::take_levels(const common::dsp::HarmonicMeter& m) noexcept {
  for (int k = kFirst; k <= kLast; ++k) {
    const float db = m.level_db(k);
    present_[idx(k)] = db > -119.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
  }
}

void Ghost::update(float f, float level_lin) noexcept {
  std::array<float, kCount> target{};
  if (f > 0.0f && amount_ > 0.0f) {
    const float inv_level = 1.0f / std::max(level_lin, 0.000001f);
    const float octaves = std::log2(f / from_hz_);  // log2(k f / F) = octaves + log2 k
    for (int k = kFirst; k <= kLast; ++k) {
      const size_t i = idx(k);
      if (static_cast<float>(k) * f >= guard_) break;  // k f grows with k
      const float fade = std::clamp(2.0f * (octaves + kLog2K[i]), 0.0f, 1.0f);
      target[i] = std::max(fade * series_[i] - present_[i] * inv_level, 0.0f);
    }
  }
  top_ = 0;
  for (int k = kFirst; k <= kLast; ++k) {
    const size_t i = idx(k);
    common::dsp::one_pole_step(gain_[i], target[i], c10_);
    const bool on = gain_[i] > kSilentGain;
    active_[i] = on ? gain_[i] : 0.0f;
    if (on) top_ = k;
  }
}

float Ghost::wave(float sin1, float cos1) const noexcept {
  if (top_ < kFirst) return 0.0f;
  // sin((k + 1) x) = 2 cos x sin(k x) - sin((k - 1) x)
  const float two_cos = 2.0f * cos1;
  float prev = sin1;
  float cur = two_cos * sin1;  // sin 2x
  float sum = active_[0] * cur;
  for (int k = kFirst + 1; k <= top_; ++k) {
    const float next = two_cos * cur - prev;
    prev = cur;
    cur = next;
    sum += active_[idx(k)] * cur;
  }
  return sum;
}

}  // namespace sarnet::core
