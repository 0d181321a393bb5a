#pragma once
// The note tracker's inner state, shared by its front end, window analysis and note decisions.
// Private to the tracker; tests include it to inspect the state and drive the decision rules.
#include <array>
#include <cstdint>
#include <vector>

#include "common/dsp/drop_oldest_queue.h"
#include "common/dsp/pitch/period_detector.h"
#include "common/dsp/tracker/command_schedule.h"
#include "common/dsp/tracker/front_end.h"
#include "common/dsp/tracker/midi_source.h"
#include "common/dsp/tracker/note_source.h"
#include "common/dsp/tracker/onset_locator.h"
#include "common/dsp/tracker/phase.h"
#include "common/dsp/tracker/reading.h"
#include "common/dsp/tracker/pitch_tracker.h"
#include "common/dsp/tracker/voice_state.h"

namespace common::dsp::tracker {

enum class EventKind : uint8_t { Onset = 0, Release = 1, NoteOn = 2, NoteOff = 3 };

struct TrackerEvent {
  uint64_t time = 0;  // clock when queued; due one window delay later
  EventKind kind = EventKind::Onset;
  uint8_t note = 0;  // NoteOn / NoteOff only
};

inline constexpr size_t kEventCapacity = 64;

struct PitchTracker::State {
  explicit State(float sample_rate);

  // The window as the onset locator reads it.
  WindowView view() const noexcept {
    const std::span<const float> history = newest;
    return {front.ring(),   front.write_index(), history.first(timing.window_length),
            history,        timing.decimation,   timing.hop,
            timing.tau_max, timing.analysis_rate};
  }

  TrackerTiming timing;

  // Front end: the low-pass, decimation into the ring (the window and the history before it)
  // and its tilted copy, the gate.
  FrontEnd front;

  // Scratch of the history's length for locating a change (`linear`); the ring's
  // newest-first copy (`newest`) and the detector that reads its window; the tilted window's
  // newest-first copy (the history is not read tilted) and its own detector.
  std::vector<float> linear;
  std::vector<float> newest;
  PeriodDetector detector;
  std::vector<float> tilted_newest;
  PeriodDetector tilted_detector;

  // Clock and events.
  uint64_t clock = 0;
  DropOldestQueue<TrackerEvent, kEventCapacity> events;

  TrackerSettings settings;
  // New settings; the gate follows a new level at once.
  void configure(const TrackerSettings& t) noexcept {
    if (t.gate_db != settings.gate_db) front.set_gate(t.gate_db);
    settings = t;
  }
  // The clock moves on by one input sample.
  void tick() noexcept { clock += 1; }

  // Audio source: the plan and its commands on their way to the voice.
  Plan plan;
  CommandSchedule schedule;

  // The other sources, and what the voice was last told.
  MidiSource midi;
  NoteSource note_source;
  VoiceState out;

  // The work the per-sample step hands on: a gate edge, and a completed hop. Called through
  // these pointers, set once at construction, it stays a call of its own: folded into the
  // per-sample step (the link-time inliner does so with a function called from one place)
  // it makes that step too large to inline into the engine's frame loop, which then costs a
  // call and its register saves on every sample.
  void (*on_gate_edge)(State& s, GateEdge edge) noexcept = nullptr;
  void (*on_hop)(State& s, VoiceCommands& voice) noexcept = nullptr;
};

}  // namespace common::dsp::tracker
