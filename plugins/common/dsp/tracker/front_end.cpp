#include "common/dsp/tracker/front_end.h"

#include <algorithm>
#include <numbers>

#include "common/dsp/levels.h"
#include "common/dsp/tracker/tracker_config.h"

namespace common::dsp::tracker {

FrontEnd::FrontEnd(float sample_rate, uint32_t decimation, uint32_t ring_length, uint32_t hop, uint64_t gate_hold,
                   float release_coef)
    : decimation_(decimation),
      hop_(hop),
      gate_hold_(gate_hold),
      release_coef_(release_coef),
      ring_(ring_length, 0.0f),
      tilted_(ring_length, 0.0f) {
  // Butterworth quality: the front end is two identical sections, 4th order in all.
  const BiquadCoefs c =
      design_lowpass(sample_rate, kTrackerConfig.front_end.lowpass_hz, std::numbers::sqrt2_v<float> / 2.0f);
  lowpass_[0].c = c;
  lowpass_[1].c = c;
}

void FrontEnd::set_gate(float gate_db) noexcept {
  open_above_ = db_to_amplitude(gate_db);
  close_below_ = db_to_amplitude(gate_db - kTrackerConfig.front_end.gate_hysteresis_db);
}

void FrontEnd::clear() noexcept {
  lowpass_[0].clear();
  lowpass_[1].clear();
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  std::fill(tilted_.begin(), tilted_.end(), 0.0f);
  last_stored_ = 0.0f;
  decimation_count_ = 0;
  envelope_ = 0.0f;
  hop_count_ = 0;
  hold_remaining_ = 0;
  gate_open_ = false;
}

}  // namespace common::dsp::tracker
