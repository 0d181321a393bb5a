#pragma once
// Everything one engine owns. Visible to tests (through Engine::state()) so they can drive the
// voice commands directly and read the stages' state; the shell only needs engine.h.
#include <array>
#include <cstdint>

#include "common/dsp/filters/delay_ring.h"
#include "common/dsp/meter/harmonic_meter.h"
#include "common/dsp/tracker/pitch_tracker.h"
#include "sarnet/core/crossover.h"
#include "sarnet/core/engine.h"
#include "sarnet/core/ghost.h"
#include "sarnet/core/kick_lock.h"
#include "sarnet/core/output_stage.h"
#include "sarnet/core/sub_oscillator.h"
#include "sarnet/core/voice.h"

namespace sarnet::core {

struct Engine::State {
  State(float rate, uint32_t ch);

  // fixed for the engine's life
  const float sample_rate;
  const uint32_t channels;
  common::dsp::tracker::PitchTracker tracker;
  const uint64_t lookahead;  // the tracker's window delay: the engine's latency

  Settings settings;  // the last record that passed validation

  // audio thread
  common::dsp::DelayRing<Frame> dry;
  common::dsp::DelayRing<float> kick_delay;
  std::array<Crossover, 2> crossovers;  // one per channel; a mono engine runs only the first
  common::dsp::HarmonicMeter meter;
  Ghost ghost;
  SubOscillator sub;
  VoiceControl voice_commands;  // what the tracker drives; tests may drive it too
  KickLock kick;
  OutputStage output;
  uint64_t sample_counter = 0;
};

}  // namespace sarnet::core
