/*
 * Turns one undelayed input sample per call into timed commands for the voice. Each sample is
 * filtered, tested for a gate edge unless the source is Midi, and stored; a gate edge or a
 * completed hop hands work to the functions the state holds pointers to. Gate edges are planned at
 * once for the Audio source, while notes and the Note source's edges wait in a queue for one
 * window delay. All of it shares one State, whose clock counts input samples and moves on only at
 * the end of a step.
 */
#include "common/dsp/tracker/pitch_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/dsp/tracker/hop.h"
#include "common/dsp/tracker/note_decisions.h"
#include "common/dsp/tracker/tracker_config.h"
#include "common/dsp/tracker/tracker_state.h"
#include "common/dsp/tracker/window_analysis.h"

namespace common::dsp::tracker {
namespace {

// Float-to-count conversion: truncates toward zero and saturates, negatives and NaN give 0.
uint64_t to_count(float x) noexcept {
  if (!(x > 0.0f)) return 0;
  // The literal rounds to 2^64 as a float, one past the largest uint64_t, so equality must
  // saturate too: casting that value would be undefined.
  if (x >= 18446744073709551615.0f) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

uint32_t hops_for(float ms, float hop_ms, uint32_t minimum) noexcept {
  const int32_t n = round_half_away(ms / hop_ms);
  return n < static_cast<int32_t>(minimum) ? minimum : static_cast<uint32_t>(n);
}

constexpr uint8_t kMaxMidiNote = 127;
constexpr FrontEndConfig kFrontEnd = kTrackerConfig.front_end;
constexpr ReaderConfig kReader = kTrackerConfig.reader;
constexpr PhaseConfig kPhases = kTrackerConfig.phases;

using State = PitchTracker::State;

void queue_event(State& s, EventKind kind, uint8_t note) noexcept { s.events.push({s.clock, kind, note}); }

// A gate edge: the Audio source decides on it at once (input time); the Note source acts on
// it one window delay later, when it reaches the output.
void gate_event(State& s, GateEdge edge) noexcept {
  const EventKind kind = edge == GateEdge::Opened ? EventKind::Onset : EventKind::Release;
  if (s.settings.source == Source::Audio) {
    uint64_t at = s.clock;
    // The search may reach back further than the clock has run; the min stops the unsigned
    // subtraction from wrapping below 0.
    if (kind == EventKind::Onset) at -= std::min(at, find_start(s.view(), start_level(s)));
    plan_gate_event(s, kind, at);
  } else
    queue_event(s, kind, 0);
}

// One due event, taken off the queue: MIDI notes, and the fixed-note source's gate.
void apply_event(State& s, const TrackerEvent& e, VoiceCommands& voice) noexcept {
  // The source is read when the event falls due, not when it was queued, so an event that no
  // longer fits the source does nothing.
  const Source source = s.settings.source;
  const bool glide_on = s.settings.glide_on;
  switch (e.kind) {
    case EventKind::Onset:
      // The note comes from the settings in force now; the event itself carries 0.
      if (source == Source::Note) s.note_source.onset(s.settings.pitch.note, s.out, voice);
      break;
    case EventKind::Release:
      if (source == Source::Note) s.note_source.release(s.out, voice);
      break;
    case EventKind::NoteOn:
      if (source == Source::Midi) s.midi.note_on(e.note, glide_on, s.out, voice);
      break;
    case EventKind::NoteOff:
      if (source == Source::Midi) s.midi.note_off(e.note, glide_on, s.out, voice);
      break;
  }
}

}  // namespace

// At 44100 Hz, 14.7 rounds to D = 15, giving a rate of 2940 Hz, tau_max = ceil(117.6) = 118, N =
// 239 and a delay of 15 * 239 = 3585 input samples.
TrackerTiming tracker_timing(float sr) noexcept {
  TrackerTiming t{};
  const int32_t d = round_half_away(sr / kFrontEnd.analysis_rate_hz);
  t.decimation = d < 1 ? 1u : static_cast<uint32_t>(d);
  t.analysis_rate = sr / static_cast<float>(t.decimation);
  t.tau_max = static_cast<uint32_t>(to_count(std::ceil(t.analysis_rate / kReader.min_hz)));
  t.window_length = 2 * t.tau_max + 3;
  t.window_delay = static_cast<uint64_t>(t.decimation) * t.window_length;
  t.history_length = t.window_length + t.tau_max;
  const uint64_t hop = to_count(std::floor(t.analysis_rate * kFrontEnd.hop_ms * 0.001f));
  t.hop = hop < 1 ? 1u : static_cast<uint32_t>(hop);
  // Taken from the floored hop, not the configured 5 ms: 14 samples at 2940 Hz last about 4.76 ms,
  // so the 20 ms quiet stretch is round(4.2) = 4 hops.
  t.hop_ms = static_cast<float>(t.hop) / t.analysis_rate * 1000.0f;
  t.quiet_hops = hops_for(kPhases.quiet_ms, t.hop_ms, 1);
  const uint64_t compare = to_count(t.analysis_rate * kReader.newest_compare_ms * 0.001f);
  // With at most tau_max samples compared, a stretch and its copy one longest period older span 2
  // tau_max, which fits in the window.
  t.compare = static_cast<uint32_t>(std::clamp<uint64_t>(compare, 1, t.tau_max));
  t.gate_hold = to_count(sr * kFrontEnd.gate_hold_ms * 0.001f);
  t.release_coef = std::exp(-1.0f / (sr * kFrontEnd.gate_release_ms * 0.001f));
  t.reattack_gap = to_count(sr * kPhases.reattack_gap_ms * 0.001f);
  return t;
}

// The timing member is declared first and so initialised first; the buffer sizes and delays after
// it depend on that order.
PitchTracker::State::State(float rate)
    : timing(tracker_timing(rate)),
      front(rate, timing.decimation, timing.history_length, timing.hop, timing.gate_hold, timing.release_coef),
      linear(timing.history_length, 0.0f),
      newest(timing.history_length, 0.0f),
      detector(timing.tau_max + 4),
      tilted_newest(timing.window_length, 0.0f),
      tilted_detector(timing.tau_max + 4),
      schedule(timing.window_delay),
      on_gate_edge(gate_event),
      on_hop(run_hop) {
  // A bass note's level changes fastest where the tracker must read it first: right after the
  // attack.
  for (PeriodDetector* d : {&detector, &tilted_detector}) {
    d->threshold = kReader.detector_threshold;
    d->balance_levels = true;
  }
  // The default level must be set here, because configure() passes a level on only when it differs
  // from the stored one.
  front.set_gate(settings.gate_db);
}

PitchTracker::PitchTracker(float sample_rate) : s_(std::make_unique<State>(sample_rate)) {}
// Defined here, where State is complete, as unique_ptr needs to delete it.
PitchTracker::~PitchTracker() = default;

const TrackerTiming& PitchTracker::timing() const noexcept { return s_->timing; }
uint64_t PitchTracker::window_delay() const noexcept { return s_->timing.window_delay; }

void PitchTracker::apply_settings(const TrackerSettings& settings, VoiceCommands& voice) noexcept {
  // Compared before configure() overwrites the old source; the clearing then runs under the new
  // settings.
  const bool source_changed = settings.source != s_->settings.source;
  s_->configure(settings);
  if (source_changed) clear_for_source_change(*s_, voice);
}

void PitchTracker::note_on(uint8_t key) noexcept {
  // Queued whatever the source is; apply_event drops it unless the source is Midi when it falls
  // due.
  queue_event(*s_, EventKind::NoteOn, std::min<uint8_t>(key, kMaxMidiNote));
}
void PitchTracker::note_off(uint8_t key) noexcept {
  queue_event(*s_, EventKind::NoteOff, std::min<uint8_t>(key, kMaxMidiNote));
}

// The per-sample path: the front end, then, only on a gate edge or once per hop, the rest;
// the due commands by sample, so every command lands on its sample.
void PitchTracker::step(float sample, VoiceCommands& voice) noexcept {
  State& s = *s_;
  const float y = s.front.filter(sample);
  if (s.settings.source != Source::Midi)
    if (const GateEdge edge = s.front.gate(y); edge != GateEdge::None) s.on_gate_edge(s, edge);
  if (s.front.store(y)) s.on_hop(s, voice);
  dispatch_due(s, voice);
  // An event queued at clock 1000 with a delay of 3585 is applied in the step at clock 4585.
  // Several may share a time, hence the loop.
  while (!s.events.empty() && s.clock >= s.events.front().time + s.timing.window_delay) {
    const TrackerEvent e = s.events.front();
    s.events.pop();
    apply_event(s, e, voice);
  }
  // Last, so that everything within a step sees one clock value, and a note queued between steps
  // is stamped with the next sample's.
  s.tick();
}

// Takes no VoiceCommands, so it sends the voice nothing; the settings stay as they are.
void PitchTracker::reset() noexcept {
  // Kept: write_index, clock, the queue's head, the last note and its confidence.
  State& s = *s_;
  s.front.clear();
  s.note_source.clear();
  s.midi.clear();
  s.events.clear();
  s.plan = {};
  s.schedule.clear();
  s.out.clear();
}

bool PitchTracker::active() const noexcept { return s_->out.active; }
bool PitchTracker::confident() const noexcept { return s_->out.confident; }
Source PitchTracker::source() const noexcept { return s_->settings.source; }
const PitchTracker::State& PitchTracker::state() const noexcept { return *s_; }

}  // namespace common::dsp::tracker
