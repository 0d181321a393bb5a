#pragma once
// Renders the voice once per frame against the delayed audio: envelope, glide, sine and ghost
// for the main and the tail note, Drive, and the amplitude (level, Dynamics, kick duck and the
// fallback fade). Also owns the Dynamics measurement and the fallback flags.
#include "common/dsp/pitch/pitch.h"
#include "sarnet/core/ghost.h"
#include "sarnet/core/settings.h"
#include "sarnet/core/voice.h"

namespace sarnet::core {

struct SubOut {
  float new_sub = 0.0f;    // the sine alone, at its amplitude
  float generated = 0.0f;  // sine plus ghost: what the mix adds
};

class SubOscillator {
 public:
  explicit SubOscillator(float sample_rate) noexcept;

  void configure(const Settings& s) noexcept;
  // audio thread
  void reset() noexcept;
  // The note is unclear: while the tracker is active, Audio source without confidence.
  void update_fallback(bool tracker_active, bool tracker_confident, Source source) noexcept;
  // Low-band power and the note's peak RMS; returns the current RMS.
  float measure_dynamics(float low_mid) noexcept;
  SubOut render(float rms, const Ghost& ghost, float level_lin, float duck_factor) noexcept;

  Voice voice;
  float low_power = 0.0f;   // mean square of low_mid, c(10 ms)
  float glide_coef = 1.0f;  // 1 = no glide
  bool fallback_latched = false;
  bool fallback = false;
  float generate_gain = 1.0f;  // fades to 0 while falling back, c(5 ms)

 private:
  float rate_;
  float c10_, c5_;
  float attack_step_, release_step_, tail_step_, inv_rate_;
  float dynamics_ = 0.0f;    // 0..1
  float drive_k_ = 0.0f;     // 1 + 6 drive, 0 = no drive
  float drive_norm_ = 1.0f;  // 1 / tanh(k): a peak of 1 stays 1
};

}  // namespace sarnet::core
