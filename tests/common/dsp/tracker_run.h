#pragma once
// Drives a PitchTracker sample by sample with a recording voice, numbering the steps.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/dsp/tracker/pitch_tracker.h"
#include "common/dsp/tracker/tracker_state.h"
#include "recording_voice.h"

namespace test {

struct TrackerRun {
  explicit TrackerRun(float sample_rate) : tracker(sample_rate) {}

  const common::dsp::tracker::PitchTracker::State& state() const { return tracker.state(); }

  void step(float x) {
    voice.now = steps++;
    tracker.step(x, voice);
  }
  // `after` is called after every step with the index of that step.
  void feed(const std::vector<float>& x, const std::function<void(uint64_t)>& after = {}) {
    for (float v : x) {
      step(v);
      if (after) after(steps - 1);
    }
  }
  void feed_zeros(size_t n) { feed(std::vector<float>(n, 0.0f)); }
  void settings(const common::dsp::tracker::TrackerSettings& s) { tracker.apply_settings(s, voice); }

  common::dsp::tracker::PitchTracker tracker;
  RecordingVoice voice;
  uint64_t steps = 0;
};

inline float level_db(float envelope) { return 20.0f * std::log10(std::fmax(envelope, 1e-9f)); }

}  // namespace test
