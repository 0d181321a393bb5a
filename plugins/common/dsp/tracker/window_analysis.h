#pragma once
// Analysis of the tracker's current window: quiet test on its oldest hop, period detection,
// conversion to a note number and key lock. audio thread; allocation-free.
#include <cstdint>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/tracker_state.h"

namespace common::dsp {

// Nearest whole note to `x` whose pitch class (relative to root_note mod 12) the scale
// allows; on equal distance the lower note. `x` unchanged when the scale is free.
float key_lock(float x, Scale scale, uint8_t root_note) noexcept;

WindowAnalysis analyse_window(PitchTracker::State& s) noexcept;

}  // namespace common::dsp
