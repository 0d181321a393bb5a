/*
 * Turns the sub's fundamental and level into smoothed harmonic gains and sums those harmonics into
 * one sample. configure and take_levels store their input and mark the targets stale. The next
 * update that needs the targets recomputes them, moves the gains one step and finds the highest
 * audible harmonic. wave reads only active_ and top_, so new settings or levels are heard only
 * after an update.
 */
#include "sarnet/core/ghost.h"

#include <algorithm>
#include <cmath>

#include "common/dsp/filters/one_pole.h"
#include "common/dsp/levels.h"

namespace sarnet::core {
namespace {

// log2(k) for k = 2..13: one logarithm per frame then serves all the fades.
constexpr std::array<float, 12> kLog2K{1.0f, 1.5849625f, 2.0f,       2.3219281f, 2.5849625f, 2.8073549f,
                                       3.0f, 3.169925f,  3.3219281f, 3.4594316f, 3.5849625f, 3.7004397f};

}  // namespace

Ghost::Ghost(float sample_rate) noexcept
    : c10_(common::dsp::one_pole_coef(10.0f, sample_rate)), guard_(0.45f * sample_rate) {}

void Ghost::configure(const Settings& s) noexcept {
  amount_ = s.ghost / 100.0f;
  from_hz_ = std::max(s.ghost_from, s.split);
  for (int k = kFirst; k <= kLast; ++k) series_[idx(k)] = 2.0f * amount_ / static_cast<float>(k);
  targets_stale_ = true;
}

void Ghost::clear() noexcept {
  present_.fill(0.0f);
  gain_.fill(0.0f);
  active_.fill(0.0f);
  top_ = 0;
  resting_ = true;
  targets_stale_ = true;
}

// Only the analysis is dropped: the gains stay and glide to the new targets instead of jumping.
void Ghost::clear_present() noexcept {
  present_.fill(0.0f);
  targets_stale_ = true;
}

void Ghost::take_levels(const common::dsp::HarmonicMeter& m) noexcept {
  for (int k = kFirst; k <= kLast; ++k) {
    const float db = m.level_db(k);
    present_[idx(k)] = db > -119.0f ? common::dsp::db_to_amplitude(db) : 0.0f;
  }
  targets_stale_ = true;
}

void Ghost::compute_targets(float f, float level_lin) noexcept {
  target_.fill(0.0f);
  target_f_ = f;
  target_level_ = level_lin;
  targets_stale_ = false;
  if (!(f > 0.0f && amount_ > 0.0f)) return;
  const float inv_level = 1.0f / std::max(level_lin, 0.000001f);
  const float octaves = std::log2(f / from_hz_);  // log2(k f / F) = octaves + log2 k
  for (size_t i = 0; i < kLanes; ++i) {
    // The factor 2 makes the fade run from 0 to 1 within half an octave. With F = 300 and f = 50,
    // harmonic 6 lies at 300 Hz and gets 0, harmonic 8 at 400 Hz gets about 0.83, and harmonic 9
    // at 450 Hz is clamped to 1.
    float fade = 2.0f * (octaves + kLog2K[i]);
    fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
    // What the input already carries is taken relative to the sub level, so a harmonic that is
    // strong enough leaves t at or below 0 and gets no ghost.
    const float t = fade * series_[i] - present_[i] * inv_level;
    target_[i] = (static_cast<float>(i + kFirst) * f < guard_ && t > 0.0f) ? t : 0.0f;
  }
}

void Ghost::update(float f, float level_lin) noexcept {
  const bool wanted = f > 0.0f && amount_ > 0.0f;
  if (!wanted && resting_) return;  // every gain is 0 and stays 0
  const float f_used = wanted ? f : 0.0f;
  if (targets_stale_ || f_used != target_f_ || level_lin != target_level_) compute_targets(f_used, level_lin);
  float any = 0.0f;
  for (size_t i = 0; i < kLanes; ++i) {
    gain_[i] += (target_[i] - gain_[i]) * c10_;
    // gain_ goes on decaying below kSilentGain while the copy that wave reads is already 0;
    // resting_ waits for gain_ itself to reach exactly 0.
    active_[i] = gain_[i] > kSilentGain ? gain_[i] : 0.0f;
    any = std::max(any, gain_[i]);
  }
  top_ = 0;
  for (int k = kLast; k >= kFirst; --k)
    if (active_[idx(k)] > 0.0f) {
      top_ = k;
      break;
    }
  resting_ = !wanted && any == 0.0f;
}

float Ghost::wave(float sin1, float cos1) const noexcept {
  if (top_ < kFirst) return 0.0f;
  // sin((k + 2) x) = 2 cos 2x sin(k x) - sin((k - 2) x): the even and the odd harmonics run
  // as two independent recurrences, which halves the chain each frame waits on.
  const float two_cos2 = 2.0f * (2.0f * cos1 * cos1 - 1.0f);
  float even_prev = 0.0f;                          // sin 0x
  float even = 2.0f * sin1 * cos1;                 // sin 2x
  float odd_prev = sin1;                           // sin x
  float odd = sin1 * (3.0f - 4.0f * sin1 * sin1);  // sin 3x
  float sum_even = active_[idx(2)] * even;
  float sum_odd = 0.0f;
  for (int k = 3; k <= top_; k += 2) {
    sum_odd += active_[idx(k)] * odd;
    const float next_odd = two_cos2 * odd - odd_prev;
    odd_prev = odd;
    odd = next_odd;
    // With an odd top_ the last pass has no even partner to add.
    if (k + 1 > top_) break;
    const float next_even = two_cos2 * even - even_prev;
    even_prev = even;
    even = next_even;
    sum_even += active_[idx(k + 1)] * even;
  }
  return sum_even + sum_odd;
}

}  // namespace sarnet::core
