#pragma once
// Analysis of the tracker's current window: quiet test on its oldest hop, period detection,
// conversion to a note number and key lock. audio thread; allocation-free.
#include <cstdint>

#include "common/dsp/levels.h"
#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/tracker_state.h"

namespace common::dsp {

// Nearest whole note to `x` whose pitch class (relative to root_note mod 12) the scale
// allows; on equal distance the lower note. `x` unchanged when the scale is free.
float key_lock(float x, Scale scale, uint8_t root_note) noexcept;

// RMS below which a hop is quiet: the gate's lower edge.
float quiet_level(const PitchTracker::State& s) noexcept;

// Level at which a note's attack counts as begun, well below the gate: the gate and the quiet
// test notice an attack partway up.
float start_level(const PitchTracker::State& s) noexcept;

// The whole window as the fixed-note source sees it: quiet when its oldest hop is.
WindowAnalysis analyse_window(PitchTracker::State& s) noexcept;

// A reading of the newest audio: quiet when the newest hop is, else the detector on the
// window newest first, comparing the newest `compare` samples.
Reading read_newest(PitchTracker::State& s) noexcept;

// Input samples back from the newest where a change to a note of `period` decimated samples
// begins (old_period: the note before it, 0 if none), found in the newest-first copy that
// read_newest left: where the new period starts to explain the audio, or, when the old note
// still rang under the new one, further back where the old period stopped explaining it. At
// most the whole window, and whether the old period explains the audio before it there.
// Uses `linear` as scratch.
struct LocatedChange {
  uint64_t back = 0;
  bool behind_old_note = false;  // the old period explains the audio before it
};
LocatedChange locate_change(PitchTracker::State& s, float period, float old_period) noexcept;

// Input samples back from the newest to where a note that just crossed the gate began: the
// earliest of the recent samples at `level` or above, read from the ring itself.
uint64_t find_start(const PitchTracker::State& s, float level) noexcept;

// Input samples back from the newest to the first sample of the newest hop at `level` or
// above (0 when none is).
uint64_t find_rise(const PitchTracker::State& s, float level) noexcept;

// Input samples back from the newest to where a new pluck found `rise` samples back began:
// back from there for as long as the loudest sample over one `period` of the note before
// (decimated samples; 0 when unknown) keeps falling, i.e. to the bottom of that note's fading
// tail the pluck rose out of; further back where that note's period last explained the audio
// when the pluck's first, quiet trace sounded under the tail (never across a silent stretch).
uint64_t find_dip(const PitchTracker::State& s, uint64_t rise, float period) noexcept;

// Input samples back from the newest to where the audio, searched in the newest-first copy
// that read_newest left from `from` samples back toward the newest as far as `to`, last came
// out of a stretch below `level` at least start_quiet_ms long, or `to` when it is still
// inside one there (a note does not begin inside silence); `from` when there is none.
uint64_t after_silence(const PitchTracker::State& s, uint64_t from, uint64_t to, float level) noexcept;

}  // namespace common::dsp
