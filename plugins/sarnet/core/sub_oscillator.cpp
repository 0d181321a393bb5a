#include "sarnet/core/sub_oscillator.h"

#include <algorithm>
#include <cmath>

#include "common/dsp/filters/one_pole.h"
#include "common/dsp/oscillator/sine.h"

namespace sarnet::core {
namespace {

// The fractional part of a phase that is never negative (frequencies are positive), where
// truncation is the floor without a library call.
float frac(float x) noexcept { return x - static_cast<float>(static_cast<int32_t>(x)); }

// tanh through one exponential: within 2e-7 of the library's everywhere (it is flat beyond
// |x| = 9 to single precision), at a fraction of its cost.
float saturate(float x) noexcept {
  const float e = std::exp(2.0f * std::clamp(x, -9.0f, 9.0f));
  return (e - 1.0f) / (e + 1.0f);
}

struct Played {
  float sine = 0.0f;
  float ghost = 0.0f;
};

// One note's sine and ghost, scaled by `gain`; advances its phase.
[[gnu::always_inline]] inline Played play(VoiceState& v, float gain, float inv_rate, const Ghost& ghost) noexcept {
  const float s = common::dsp::sin_cycles(v.cycle_phase);
  Played out{s * gain, 0.0f};
  if (ghost.sounding()) out.ghost = ghost.wave(s, common::dsp::cos_cycles(v.cycle_phase)) * gain;
  v.cycle_phase = frac(v.cycle_phase + v.freq_hz * inv_rate);
  return out;
}

}  // namespace

SubOscillator::SubOscillator(float sample_rate) noexcept
    : rate_(sample_rate),
      c10_(common::dsp::one_pole_coef(10.0f, sample_rate)),
      c5_(common::dsp::one_pole_coef(5.0f, sample_rate)),
      attack_step_(1.0f / (0.002f * sample_rate)),
      release_step_(1.0f / (0.015f * sample_rate)),
      tail_step_(1.0f / (0.003f * sample_rate)),
      inv_rate_(1.0f / sample_rate) {}

void SubOscillator::configure(const Settings& s) noexcept {
  // c(glide / 3) reaches about 95 % of a glide in `glide` ms (three time constants).
  glide_coef = s.glide <= 0.0f ? 1.0f : common::dsp::one_pole_coef(s.glide / 3.0f, rate_);
  dynamics_ = s.dynamics / 100.0f;
  const float d = s.drive / 100.0f;
  drive_k_ = d > 0.0f ? 1.0f + 6.0f * d : 0.0f;
  drive_norm_ = d > 0.0f ? 1.0f / saturate(drive_k_) : 1.0f;
}

void SubOscillator::reset() noexcept {
  voice = Voice{};
  low_power = 0.0f;
  fallback_latched = false;
  fallback = false;
  generate_gain = 1.0f;
}

void SubOscillator::update_fallback(bool tracker_active, bool tracker_confident, Source source) noexcept {
  // MIDI and Note never fall back: a latch left from the Audio source ends with it.
  if (source != Source::Audio)
    fallback_latched = false;
  else if (tracker_active)
    fallback_latched = !tracker_confident;
  fallback = fallback_latched;
}

float SubOscillator::measure_dynamics(float low_mid) noexcept {
  common::dsp::one_pole_step(low_power, low_mid * low_mid, c10_);
  const float rms = std::sqrt(low_power);
  if (!voice.main.released && rms > voice.note_peak_rms) voice.note_peak_rms = rms;  // NaN keeps it
  return rms;
}

SubOut SubOscillator::render(float rms, const Ghost& ghost, float level_lin, float duck_factor) noexcept {
  VoiceState& m = voice.main;
  const float ratio = voice.note_peak_rms > 0.000001f ? std::min(rms / voice.note_peak_rms, 1.0f) : 1.0f;
  m.env = m.released ? std::max(m.env - release_step_, 0.0f) : std::min(m.env + attack_step_, 1.0f);
  m.freq_hz += (m.target_hz - m.freq_hz) * glide_coef;

  Played p = m.env > 0.0f ? play(m, m.env, inv_rate_, ghost) : Played{};  // frozen when silent
  if (voice.tail_gain > 0.0f) {
    const Played t = play(voice.tail, voice.tail.env * voice.tail_gain, inv_rate_, ghost);
    p.sine += t.sine;
    p.ghost += t.ghost;
    voice.tail_gain = std::max(voice.tail_gain - tail_step_, 0.0f);
  }
  float sine = p.sine;
  const float ghost_sum = p.ghost;
  if (drive_k_ > 0.0f) sine = saturate(drive_k_ * sine) * drive_norm_;

  common::dsp::one_pole_step(generate_gain, fallback ? 0.0f : 1.0f, c5_);
  const float g_dyn = (1.0f - dynamics_) + dynamics_ * ratio;
  const float amp = level_lin * g_dyn * duck_factor * generate_gain;
  const float new_sub = sine * amp;
  return {new_sub, ghost_sum * amp + new_sub};
}

}  // namespace sarnet::core
