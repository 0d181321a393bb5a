#pragma once
// Analysis of the tracker's current window: the reading of its newest audio (both windows'
// period detectors, their hypotheses and the pick), key lock, and the quiet test on its oldest
// hop. audio thread; allocation-free.
#include <cstdint>

#include "common/dsp/levels.h"
#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/tracker_state.h"

namespace common::dsp::tracker {

// Nearest whole note to `x` whose pitch class (relative to root_note mod 12) the scale
// allows; on equal distance the lower note. `x` unchanged when the scale is free.
float key_lock(float x, Scale scale, uint8_t root_note) noexcept;

// RMS below which a hop is quiet: the gate's lower edge.
float quiet_level(const PitchTracker::State& s) noexcept;

// Level at which a note's attack counts as begun, well below the gate: the gate and the quiet
// test notice an attack partway up.
float start_level(const PitchTracker::State& s) noexcept;

// The fixed-note source's quiet test: the window's oldest hop, the audio the engine is about
// to output, lies below the quiet level (quiet hops fade the fixed note, enough of them end it).
bool oldest_hop_quiet(const PitchTracker::State& s) noexcept;

// A reading of the newest audio: quiet when the newest hop is, else both windows' detectors
// newest first, comparing the newest `compare` samples, with each window's hypotheses and
// their evidence; the note is the one picked from them.
Reading read_newest(PitchTracker::State& s) noexcept;

}  // namespace common::dsp::tracker
