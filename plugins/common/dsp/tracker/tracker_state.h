#pragma once
// The note tracker's inner state, shared by its front end, window analysis and note decisions.
// Private to the tracker; tests include it to inspect the state and drive the decision rules.
#include <cstdint>
#include <vector>

#include "common/dsp/filters/biquad.h"
#include "common/dsp/drop_oldest_queue.h"
#include "common/dsp/pitch/period_detector.h"
#include "common/dsp/tracker/held_notes.h"
#include "common/dsp/tracker/pitch_tracker.h"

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
  float note = 0.0f, low = 0.0f, high = 0.0f;
  uint32_t count = 0;
};

inline constexpr size_t kEventCapacity = 64;

struct PitchTracker::State {
  explicit State(float sample_rate);

  TrackerTiming timing;
  float sample_rate;

  // Front end: 4th-order low-pass (two identical sections), then keep every D-th sample.
  Biquad lowpass[2];
  uint32_t decimation_count = 0;

  // Window: ring of the last N decimated samples; `linear` is its oldest-first copy.
  std::vector<float> window;
  uint32_t write_index = 0;  // next slot to write = oldest sample
  std::vector<float> linear;
  PeriodDetector detector;
  uint32_t hop_count = 0;

  // Gate: peak envelope with instant attack, hold and 6 dB hysteresis.
  float envelope = 0.0f;
  bool gate_open = false;
  uint64_t hold_remaining = 0;

  // Clock and events.
  uint64_t clock = 0;
  DropOldestQueue<TrackerEvent, kEventCapacity> events;

  TrackerSettings settings;

  // Note decisions.
  HeldNotes held_notes;
  bool active = false;
  bool unsure = false;
  bool onset_pending = false;
  bool confident = false;
  float confidence = 0.0f;
  float current_note = 0.0f;
  float smoothed_note = 0.0f;
  uint32_t quiet_count = 0;
  Candidate candidate;
};

}  // namespace common::dsp
