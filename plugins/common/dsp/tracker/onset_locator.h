#pragma once
// Where notes begin, found in a view of the tracker's window: where a note that crossed the
// gate began, where a new pluck rose out of the note before, and where a change of note
// begins. Pure functions of the window. audio thread; allocation-free.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace common::dsp::tracker {

// The tracker's window: the ring of decimated samples (the oldest at write_index) and its
// newest-first copy as the last reading of the newest audio left it, with the counts that
// turn its samples into input samples and milliseconds. The ring holds more than the window
// (one longest period more): `newest` is the window's part of the copy, `history` all of it.
struct WindowView {
  std::span<const float> ring;
  uint32_t write_index = 0;
  std::span<const float> newest;
  std::span<const float> history;
  uint32_t decimation = 1;  // input samples per decimated sample
  uint32_t hop = 1;         // decimated samples per hop
  uint32_t tau_max = 1;     // the longest period searched, in decimated samples
  float analysis_rate = 0.0f;

  // Input samples from the decimated sample `back` places before the newest to the newest.
  uint64_t input_samples(size_t back) const noexcept { return static_cast<uint64_t>(back) * decimation; }
  // Decimated samples in `ms` milliseconds.
  size_t analysis_samples(float ms) const noexcept { return static_cast<size_t>(analysis_rate * ms * 0.001f); }
  // The magnitude of the sample `back` places before the newest, read from the ring.
  float magnitude_back(size_t back) const noexcept {
    const size_t n = ring.size();
    return std::fabs(ring[(write_index + n - 1 - back) % n]);
  }
};

// Input samples back from the newest where a change to a note of `period` decimated samples
// begins (old_period: the note before it, 0 if none), found in the newest-first copy: where
// the new period starts to explain the audio, or, when the old note still rang under the new
// one, further back where the old period stopped explaining it. Searched over the history, so
// a change whose readings took until the deadline to agree still finds the old note behind
// it; at most the whole history back, and whether the old period explains the audio before it.
// Uses `scratch` (the history's length) for partial sums.
struct LocatedChange {
  uint64_t back = 0;
  bool behind_old_note = false;  // the old period explains the audio before it
};
LocatedChange locate_change(const WindowView& w, float period, float old_period, std::span<float> scratch) noexcept;

// Input samples back from the newest to where a note that just crossed the gate began: the
// earliest of the recent samples at `level` or above, read from the ring itself.
uint64_t find_start(const WindowView& w, float level) noexcept;

// Input samples back from the newest to the first sample of the newest hop at `level` or
// above (0 when none is).
uint64_t find_rise(const WindowView& w, float level) noexcept;

// Input samples back from the newest to where a new pluck found `rise` samples back began:
// back from there for as long as the loudest sample over one `period` of the note before
// (decimated samples; 0 when unknown) keeps falling, i.e. to the bottom of that note's fading
// tail the pluck rose out of; further back where that note's period last explained the audio
// when the pluck's first, quiet trace sounded under the tail (never across a stretch below
// `silent`).
uint64_t find_dip(const WindowView& w, uint64_t rise, float period, float silent) noexcept;

// Input samples back from the newest to where the audio, searched in the newest-first copy
// from `from` samples back toward the newest as far as `to`, last came
// out of a stretch below `level` at least start_quiet_ms long, or `to` when it is still
// inside one there (a note does not begin inside silence); `from` when there is none.
uint64_t after_silence(const WindowView& w, uint64_t from, uint64_t to, float level) noexcept;

}  // namespace common::dsp::tracker
