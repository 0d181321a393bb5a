/*
 * Glides the user controls, meters the signals, and mixes the bands, the generated signal and the
 * delayed dry signal into the output frame. configure only moves the targets, apart from the mode,
 * which switches at once; step_controls brings the values that mix reads closer to them. meter
 * fills two scope rings at a shared position, and fill_feedback copies both from one trigger point
 * so that the traces stay aligned.
 */
#include "sarnet/core/output_stage.h"

#include <algorithm>
#include <cmath>

#include "common/dsp/filters/one_pole.h"
#include "common/dsp/levels.h"
#include "common/dsp/pitch/pitch.h"

namespace sarnet::core {
namespace {

using common::dsp::one_pole_step;

// +3.01 dB turns the mean square of a sine into its peak level in dBFS.
float peak_db_of_mean_square(float ms) noexcept { return 10.0f * std::log10(std::max(ms, 1e-12f)) + 3.01f; }

// At 48 kHz, 0.06 * 48000 / 256 = 11.25 gives 11, so the 256 points span about 58.7 ms. The result
// is at least 1, which stores every frame.
uint32_t scope_decimation(float sample_rate) noexcept {
  const int32_t d = common::dsp::round_half_away(0.06f * sample_rate / 256.0f);
  return d < 1 ? 1u : static_cast<uint32_t>(d);
}

}  // namespace

OutputStage::OutputStage(float sample_rate, uint32_t channels) noexcept
    : decimation(scope_decimation(sample_rate)),
      sample_rate_(sample_rate),
      stereo_(channels == 2),
      c10_(common::dsp::one_pole_coef(10.0f, sample_rate)),
      c150_(common::dsp::one_pole_coef(150.0f, sample_rate)) {
  controls.level_lin = common::dsp::db_to_amplitude(-9.0f);
  // Starting on the targets means nothing glides until configure changes them.
  target_ = controls;
  phone[0].c = common::dsp::design_svf_highpass(sample_rate, 400.0f, 0.541f);
  phone[1].c = common::dsp::design_svf_highpass(sample_rate, 400.0f, 1.307f);
  // The cap keeps the cutoff below half the sample rate: at 8 kHz it is 3600 Hz instead of 7000.
  phone[2].c = common::dsp::design_svf_lowpass(sample_rate, std::min(0.45f * sample_rate, 7000.0f), 0.707f);
}

void OutputStage::configure(const Settings& s) noexcept {
  target_.level_lin = common::dsp::db_to_amplitude(s.level);
  target_.keep_lin = s.keep / 100.0f;
  target_.output_gain = common::dsp::db_to_amplitude(s.output);
  target_.bypass_mix = s.bypass ? 1.0f : 0.0f;
  mode_ = s.mode;
}

// The controls and the ring position are kept; with both rings zeroed, the position no longer
// matters.
void OutputStage::reset() noexcept {
  for (auto& f : phone) f.clear();
  low_band_ms = new_sub_ms = 0.0f;
  scope_low.fill(0.0f);
  scope_gen.fill(0.0f);
}

void OutputStage::step_controls() noexcept {
  one_pole_step(controls.level_lin, target_.level_lin, c10_);
  one_pole_step(controls.keep_lin, target_.keep_lin, c10_);
  one_pole_step(controls.output_gain, target_.output_gain, c10_);
  one_pole_step(controls.bypass_mix, target_.bypass_mix, c10_);
}

void OutputStage::meter(float low_mid, float new_sub, float generated) noexcept {
  one_pole_step(low_band_ms, low_mid * low_mid, c150_);
  one_pole_step(new_sub_ms, new_sub * new_sub, c150_);
  if (++scope_count < decimation) return;
  scope_count = 0;
  scope_low[scope_pos] = low_mid;
  scope_gen[scope_pos] = generated;
  scope_pos = (scope_pos + 1) % kScopeRing;
}

Frame OutputStage::mix(const MixInput& in, MonitorFlags flags) noexcept {
  const SmoothedControls& c = controls;
  // Replace keeps `keep` of the unprocessed low band, and all of it as the fallback fades in.
  const float lf = mode_ == Mode::Replace ? c.keep_lin + (1.0f - c.keep_lin) * (1.0f - in.generate_gain) : 1.0f;
  float mix_l = in.generated;
  float mix_r = in.generated;
  if (!flags.solo_sub) {
    // In Replace mode with keep_lin = 0.2, lf is 0.2 at a generate_gain of 1, 0.6 at 0.5 and 1 at
    // 0.
    mix_l += in.left.high + in.left.low * lf;
    mix_r += in.right.high + in.right.low * lf;
  }
  // The output trim acts on the wet part only, so full bypass returns the dry signal at its own
  // level.
  const float wet = (1.0f - c.bypass_mix) * c.output_gain;
  Frame out{wet * mix_l + c.bypass_mix * in.dry.l, 0.0f};
  if (stereo_) out.r = wet * mix_r + c.bypass_mix * in.dry.r;
  return out;
}

Frame OutputStage::listen_phone(Frame mixed) noexcept {
  const float x = stereo_ ? (mixed.l + mixed.r) / 2.0f : mixed.l;
  const float y = phone[2].step(phone[1].step(phone[0].step(x)));
  return {y, stereo_ ? y : 0.0f};
}

size_t OutputStage::scope_trigger() const noexcept {
  constexpr size_t half = kScopeRing / 2;
  const size_t b = (scope_pos + half) % kScopeRing;
  // With scope_pos = 0, s runs from 256 down to 1 and before from 255 down to 0. The search
  // therefore never compares the newest point with the oldest across the seam, and 256 points from
  // any s end at or before the newest.
  for (size_t back = 0; back < half; ++back) {
    const size_t s = (b + kScopeRing - back) % kScopeRing;
    const size_t before = (s + kScopeRing - 1) % kScopeRing;
    // An all-zero ring has no negative point, so silence falls through to the oldest point.
    if (scope_gen[before] < 0.0f && scope_gen[s] >= 0.0f) return s;
  }
  return scope_pos;
}

void OutputStage::fill_feedback(Feedback& out) const noexcept {
  out.low_band_db = peak_db_of_mean_square(low_band_ms);
  out.new_sub_db = peak_db_of_mean_square(new_sub_ms);
  out.scope_span_ms = 256.0f * static_cast<float>(decimation) / sample_rate_ * 1000.0f;
  const size_t s = scope_trigger();
  for (size_t j = 0; j < kScopePoints; ++j) {
    out.scope_low_band[j] = scope_low[(s + j) % kScopeRing];
    out.scope_new[j] = scope_gen[(s + j) % kScopeRing];
  }
}

}  // namespace sarnet::core
