#pragma once
// A small rig around one engine for the engine tests: applies settings, steps frames, drives
// the voice commands directly (as the tracker would) and measures tones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "sarnet/core/engine.h"
#include "sarnet/core/engine_state.h"
#include "support/signals.h"

namespace test {

using sarnet::core::Engine;
using sarnet::core::Frame;
using sarnet::core::MonitorFlags;
using sarnet::core::Settings;

struct Rig {
  explicit Rig(float sample_rate = 48000.0f, uint32_t channels = 2, const Settings& s = {})
      : rate(sample_rate), engine(Engine::create(sample_rate, channels).engine) {
    apply(s);
  }

  Engine::State& st() { return engine->state(); }
  // The tests issue the voice commands themselves, so the tracker is kept idle: with the Audio
  // or Note source it would start notes of its own from the test signals. It listens to MIDI,
  // which never arrives, unless a test asks for the tracker.
  void apply(Settings s) {
    if (!use_tracker && s.source != sarnet::core::Source::Midi) s.source = sarnet::core::Source::Midi;
    settings = s;
    const char* e = engine->apply_settings(s);
    EXPECT_EQ(e, nullptr) << e;
  }
  Frame step(float l, float r = 0.0f, float kick = 0.0f, MonitorFlags f = {}) {
    return engine->process_sample(l, r, kick, f);
  }
  // n frames of silence; returns the left output.
  std::vector<float> run(size_t n, MonitorFlags f = {}) {
    return run(
        n, [](size_t) { return 0.0f; }, f);
  }
  // n frames with the same input on both channels; returns the left output.
  std::vector<float> run(size_t n, const std::function<float(size_t)>& in, MonitorFlags f = {}) {
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
      const float x = in(i);
      out[i] = step(x, x, 0.0f, f).l;
    }
    return out;
  }
  // The generated signal alone (solo, no trim, no bypass), over n frames of silence.
  std::vector<float> generated(size_t n) { return run(n, MonitorFlags{true, false, false}); }

  void play(float p, bool legato = false) { st().voice_commands.start_note(p, legato); }
  void release() { st().voice_commands.release(); }
  size_t ms(double t) const { return static_cast<size_t>(std::lround(t * rate / 1000.0)); }
  float level_lin() { return st().output.controls.level_lin; }

  bool use_tracker = false;
  float rate;
  std::unique_ptr<Engine> engine;
  Settings settings;
};

}  // namespace test
