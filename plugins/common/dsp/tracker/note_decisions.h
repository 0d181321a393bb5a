#pragma once
// The Audio source's decisions: from readings of the newest audio it decides when the sub
// voice starts a note, which note, when a change is real, when a deviation is a bend, when the
// note ends, and when detection is too unsure to act on. audio thread; allocation-free.
#include "common/dsp/tracker/tracker_state.h"
#include "common/dsp/tracker/voice_commands.h"

namespace common::dsp::tracker {

// Audio source. Decisions are made on readings of the newest audio and planned for the moment
// the audio they belong to reaches the output, one window delay later.
// Whether readings are still needed with the gate closed.
bool plan_listening(const PitchTracker::State& s) noexcept;
// A gate onset or release at input clock `at`.
void plan_gate_event(PitchTracker::State& s, EventKind kind, uint64_t at) noexcept;
// One hop's reading of the newest audio.
void apply_reading(PitchTracker::State& s, const Reading& r) noexcept;
// Carries out the planned commands that are due.
void dispatch_due(PitchTracker::State& s, VoiceCommands& voice) noexcept;

// Clears what a change of pitch source invalidates and releases the voice.
void clear_for_source_change(PitchTracker::State& s, VoiceCommands& voice) noexcept;

}  // namespace common::dsp::tracker
