#pragma once
// The note tracker's inner state, shared by its front end, window analysis and note decisions.
// Private to the tracker; tests include it to inspect the state and drive the decision rules.
#include <array>
#include <cstdint>
#include <vector>

#include "common/dsp/filters/biquad.h"
#include "common/dsp/drop_oldest_queue.h"
#include "common/dsp/pitch/period_detector.h"
#include "common/dsp/tracker/midi_source.h"
#include "common/dsp/tracker/note_source.h"
#include "common/dsp/tracker/pitch_tracker.h"
#include "common/dsp/tracker/voice_state.h"

namespace common::dsp {

enum class EventKind : uint8_t { Onset = 0, Release = 1, NoteOn = 2, NoteOff = 3 };

struct TrackerEvent {
  uint64_t time = 0;  // clock when queued; due one window delay later
  EventKind kind = EventKind::Onset;
  uint8_t note = 0;  // NoteOn / NoteOff only
};

struct WindowAnalysis {
  enum class Kind : uint8_t { Pitched, Unsure, Quiet };
  Kind kind = Kind::Quiet;
  float note = 0.0f;  // Pitched only

  static WindowAnalysis pitched(float n) noexcept { return {Kind::Pitched, n}; }
  static WindowAnalysis unsure() noexcept { return {Kind::Unsure, 0.0f}; }
  static WindowAnalysis quiet() noexcept { return {Kind::Quiet, 0.0f}; }
};

// A note change under confirmation: the running mean of consistent readings and their spread.
struct Candidate {
  bool present = false;
  bool jumped = false;  // its first reading jumped from the one before it
  float note = 0.0f, low = 0.0f, high = 0.0f;
  uint32_t count = 0;
};

// One hop's reading of the newest audio.
struct Reading {
  WindowAnalysis::Kind kind = WindowAnalysis::Kind::Quiet;
  float note = 0.0f;      // Pitched only
  float period = 0.0f;    // Pitched only: the note's period in decimated samples
  uint64_t span = 0;      // input samples the reading covers, back from the newest (not Unsure)
  float hop_peak = 0.0f;  // largest magnitude in the newest hop
  float power = 0.0f;     // Pitched only: mean square over the newest period of the note read
  // Pitched only: the octave below is also possible (the detector's lag was twice the period
  // taken, or the window repeats clearly better at twice the lag taken).
  bool octave_doubt = false;
};

// A voice command decided on the newest audio, due one window delay after `time`, when the
// audio it belongs to reaches the engine's output.
struct PlannedCommand {
  enum class Kind : uint8_t { Start, Bend, Release, Unsure, Confident, Unconfident };
  uint64_t time = 0;
  Kind kind = Kind::Start;
  float note = 0.0f;
  bool legato = false;
};

// The readings that moved away from the playing note since its last reading, while they all
// moved one way: a slide. A slide ends on the note it slides into, and that note begins where
// the slide left the one before.
struct Glide {
  uint64_t from = 0;      // centre of the last reading of the playing note
  float last = 0.0f;      // the latest reading away from it
  int32_t direction = 0;  // +1 up, -1 down; 0 before the first reading away
  uint32_t count = 0;     // readings away so far
  bool broken = false;    // one turned back, or a hop read no pitch

  void restart(uint64_t at) noexcept { *this = {at}; }
  void interrupt() noexcept { broken = true; }
  // A reading away from `held`: it continues the slide when it lies on the slide's side of
  // `held` and has not turned back by more than `slack`.
  void add(float note, float held, float slack) noexcept {
    const int32_t side = note > held ? 1 : -1;
    if (count == 0)
      direction = side;
    else if (side != direction || (note - last) * static_cast<float>(direction) < -slack)
      broken = true;
    last = note;
    count += 1;
  }
  // True when the last `run` readings, which name `target` from `arrived` on, ended at least
  // `before` readings of a slide from `held` toward it that set off more than `span` earlier.
  bool leads_to(float target, float held, uint32_t run, uint32_t before, uint64_t arrived,
                uint64_t span) const noexcept {
    return !broken && count >= run + before && (target > held ? 1 : -1) == direction && from + span < arrived;
  }
};

inline constexpr size_t kAttackReadings = 24;  // an onset's readings kept until it is decided

// The decisions of the Audio source, made on readings of the newest audio (input time). What
// they mean for the voice reaches it through the planned commands, one window delay later.
struct Plan {
  bool playing = false;   // a note is decided for the newest audio
  bool awaiting = false;  // an onset waits for readings of its note
  bool late = false;      // its deadline has passed: the engine falls back meanwhile
  bool reattack = false;  // the onset is a new pluck while a note plays
  bool waiting = false;   // released by a quiet stretch: the next sound is an onset
  bool refining = false;  // the last start is still on its way: later readings refine its note
  uint64_t start_at = 0;  // time of the last start
  uint64_t onset_at = 0;  // where the awaited note begins
  // Where its onset was found, at or after onset_at: the readings from there on are the
  // note's, and it must be decided by the time that audio reaches the output. A start decided
  // later than onset_at's audio lands as soon after onset_at as it can.
  uint64_t found_at = 0;
  uint64_t last_onset = 0;
  float note = 0.0f;  // the accepted note: changes are measured from it
  // What the voice played before a change whose start is still refining; -1 otherwise.
  float changed_from = -1.0f;
  float bent = 0.0f;      // the note last given to the voice, bends included
  float smoothed = 0.0f;  // slow follower of the readings
  uint32_t settling = 0;  // readings left in which the follower moves at the refining rate
  float confidence = 0.0f;
  bool confident = false;
  uint32_t quiet_count = 0;
  uint64_t quiet_since = 0;
  Candidate candidate;
  uint64_t candidate_at = 0;    // time of the candidate's first reading
  uint64_t candidate_span = 0;  // and that reading's span
  float candidate_period = 0.0f;
  // The run of consistent readings the candidate held before its last restart, and its period:
  // a new note's pitch may still move when its start must be decided.
  Candidate previous_run;
  float previous_run_period = 0.0f;
  // The awaited note's readings so far (note, power): a string struck hard sounds sharp, the
  // more the louder it swings, and falls toward its note as it decays.
  std::array<std::array<float, 2>, kAttackReadings> attack{};
  uint32_t attack_count = 0;
  float last_reading = 0.0f;  // the previous pitched reading's note
  // Since the last reading of the playing note: the readings away from it, when they slide,
  // and whether one was not pitched (the note stopped sounding clearly).
  Glide glide;
  uint64_t held_until = 0;  // newest end of the last reading of the playing note
  bool faded = false;
  float previous_period = 0.0f;  // period of the playing note
  // The last hops' peaks, for new plucks: 40 ms, a period of the lowest note.
  std::array<float, 8> hop_peaks{};
  uint32_t peak_index = 0;
};

inline constexpr size_t kEventCapacity = 64;
inline constexpr size_t kPlanCapacity = 64;

struct PitchTracker::State {
  explicit State(float sample_rate);

  TrackerTiming timing;

  // Front end: 4th-order low-pass (two identical sections), then keep every D-th sample.
  Biquad lowpass[2];
  uint32_t decimation_count = 0;

  // Window: ring of the last N decimated samples; `linear` is its oldest-first copy and
  // `newest` its newest-first copy.
  std::vector<float> window;
  uint32_t write_index = 0;  // next slot to write = oldest sample
  std::vector<float> linear;
  std::vector<float> newest;
  PeriodDetector detector;
  // The same window tilted up by 6 dB per octave (each sample minus the one before): there the
  // harmonics weigh more than whatever sounds below the fundamental. Its own detector reads it.
  float last_stored = 0.0f;
  std::vector<float> tilted;
  std::vector<float> tilted_newest;
  PeriodDetector tilted_detector;
  uint32_t hop_count = 0;

  // Gate: peak envelope with instant attack, hold and 6 dB hysteresis. The edges are
  // amplitudes, taken from the gate setting when it changes.
  float envelope = 0.0f;
  float open_above = 0.0f;
  float close_below = 0.0f;
  bool gate_open = false;
  uint64_t hold_remaining = 0;

  // Clock and events.
  uint64_t clock = 0;
  DropOldestQueue<TrackerEvent, kEventCapacity> events;

  TrackerSettings settings;

  // Audio source: the plan and its commands on their way to the voice.
  Plan plan;
  DropOldestQueue<PlannedCommand, kPlanCapacity> planned;
  uint64_t last_planned = 0;  // commands leave in time order

  // The other sources, and what the voice was last told.
  tracker::MidiSource midi;
  tracker::NoteSource note_source;
  tracker::VoiceState out;
};

}  // namespace common::dsp
