#pragma once
// The tracker's decision layer: from window analyses and due events it decides when the sub
// voice starts a note, which note, when a change is real, when a deviation is a bend, when the
// note ends, and when detection is too unsure to act on. audio thread; allocation-free.
#include "common/dsp/tracker/tracker_state.h"
#include "common/dsp/tracker/voice_commands.h"

namespace common::dsp {

// One hop's analysis, applied while a note is tracked or awaited.
void apply_hop_rules(PitchTracker::State& s, const WindowAnalysis& a, VoiceCommands& voice) noexcept;

// A gate onset, once due: `a` is the analysis of the window that begins at the onset
// (ignored for the Note source).
void apply_onset(PitchTracker::State& s, const WindowAnalysis& a, VoiceCommands& voice) noexcept;

// One due event, already taken off the queue; an Audio onset analyses the window first.
void apply_event(PitchTracker::State& s, const TrackerEvent& e, VoiceCommands& voice) noexcept;

// Clears what a change of pitch source invalidates and releases the voice.
void clear_for_source_change(PitchTracker::State& s, VoiceCommands& voice) noexcept;

}  // namespace common::dsp
