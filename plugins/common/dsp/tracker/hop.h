#pragma once
// The work of one hop, called by the per-sample path once every hop: the reading of the
// newest audio and the Audio source's decisions on it, or the fixed-note source's look at
// the whole window. audio thread; allocation-free.
#include "common/dsp/tracker/tracker_state.h"
#include "common/dsp/tracker/voice_commands.h"

namespace common::dsp::tracker {

void run_hop(PitchTracker::State& s, VoiceCommands& voice) noexcept;

}  // namespace common::dsp::tracker
