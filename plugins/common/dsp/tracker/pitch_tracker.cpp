#include "common/dsp/tracker/pitch_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/dsp/tracker/note_decisions.h"
#include "common/dsp/tracker/tracker_state.h"
#include "common/dsp/tracker/window_analysis.h"

namespace common::dsp {
namespace {

// Float-to-count conversion: truncates toward zero and saturates, negatives and NaN give 0.
uint64_t to_count(float x) noexcept {
  if (!(x > 0.0f)) return 0;
  if (x >= 18446744073709551615.0f) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

uint32_t hops_for(float ms, float hop_ms, uint32_t minimum) noexcept {
  const int32_t n = round_half_away(ms / hop_ms);
  return n < static_cast<int32_t>(minimum) ? minimum : static_cast<uint32_t>(n);
}

constexpr float kLowpassHz = 400.0f;
constexpr float kGateHysteresisDb = 6.0f;
constexpr float kEnvelopeFloor = 1e-9f;
constexpr uint8_t kMaxMidiNote = 127;

using State = PitchTracker::State;

void queue_event(State& s, EventKind kind, uint8_t note) noexcept {
  s.events.push({s.clock, kind, note});
}

// Peak envelope (instant attack, exponential release), a gate with a 20 ms hold that reloads
// on every loud sample, and 6 dB of hysteresis in which the hold does not count down.
void run_gate(State& s, float y) noexcept {
  const float magnitude = std::fabs(y);
  s.envelope = s.envelope < magnitude ? magnitude : s.envelope * s.timing.release_coef;
  const float level = 20.0f * std::log10(std::fmax(s.envelope, kEnvelopeFloor));
  if (level > s.settings.gate_db) {
    s.hold_remaining = s.timing.gate_hold;
    if (!s.gate_open) {
      s.gate_open = true;
      queue_event(s, EventKind::Onset, 0);
    }
  } else if (level < s.settings.gate_db - kGateHysteresisDb && s.gate_open) {
    if (s.hold_remaining > 0) {
      --s.hold_remaining;
    } else {
      s.gate_open = false;
      queue_event(s, EventKind::Release, 0);
    }
  }
}

// Keeps every D-th filtered sample in the window ring; true when one was stored.
bool store_decimated(State& s, float y) noexcept {
  if (++s.decimation_count < s.timing.decimation) return false;
  s.decimation_count = 0;
  s.window[s.write_index] = y;
  s.write_index = static_cast<uint32_t>((s.write_index + 1) % s.window.size());
  s.hop_count += 1;
  return true;
}

// The hop count runs whether or not an analysis follows, so hops keep a fixed grid.
bool hop_due(State& s) noexcept {
  if (s.hop_count < s.timing.hop) return false;
  s.hop_count = 0;
  return true;
}

}  // namespace

TrackerTiming tracker_timing(float sr) noexcept {
  TrackerTiming t{};
  const int32_t d = round_half_away(sr / 3000.0f);
  t.decimation = d < 1 ? 1u : static_cast<uint32_t>(d);
  t.analysis_rate = sr / static_cast<float>(t.decimation);
  t.tau_max = static_cast<uint32_t>(to_count(std::ceil(t.analysis_rate / 25.0f)));
  t.window_length = 2 * t.tau_max + 3;
  t.window_delay = static_cast<uint64_t>(t.decimation) * t.window_length;
  const uint64_t hop = to_count(std::floor(t.analysis_rate * 5.0f * 0.001f));
  t.hop = hop < 1 ? 1u : static_cast<uint32_t>(hop);
  t.hop_ms = static_cast<float>(t.hop) / t.analysis_rate * 1000.0f;
  t.confirm_hops = hops_for(40.0f, t.hop_ms, 2);
  t.octave_down_hops = hops_for(80.0f, t.hop_ms, 2);
  t.octave_up_hops = hops_for(200.0f, t.hop_ms, 2);
  t.quiet_hops = hops_for(20.0f, t.hop_ms, 1);
  t.gate_hold = to_count(sr * 20.0f * 0.001f);
  t.release_coef = std::exp(-1.0f / (sr * 30.0f * 0.001f));
  return t;
}

PitchTracker::State::State(float rate)
    : timing(tracker_timing(rate)),
      sample_rate(rate),
      window(timing.window_length, 0.0f),
      linear(timing.window_length, 0.0f),
      detector(timing.tau_max + 4) {
  // Butterworth quality: the front end is two identical sections, 4th order in all.
  const BiquadCoefs c = design_lowpass(rate, kLowpassHz, std::numbers::sqrt2_v<float> / 2.0f);
  lowpass[0].c = c;
  lowpass[1].c = c;
}

PitchTracker::PitchTracker(float sample_rate) : s_(std::make_unique<State>(sample_rate)) {}
PitchTracker::~PitchTracker() = default;

const TrackerTiming& PitchTracker::timing() const noexcept { return s_->timing; }
uint64_t PitchTracker::window_delay() const noexcept { return s_->timing.window_delay; }

void PitchTracker::apply_settings(const TrackerSettings& settings, VoiceCommands& voice) noexcept {
  const bool source_changed = settings.source != s_->settings.source;
  s_->settings = settings;
  if (source_changed) clear_for_source_change(*s_, voice);
}

void PitchTracker::note_on(uint8_t key) noexcept {
  queue_event(*s_, EventKind::NoteOn, std::min<uint8_t>(key, kMaxMidiNote));
}
void PitchTracker::note_off(uint8_t key) noexcept {
  queue_event(*s_, EventKind::NoteOff, std::min<uint8_t>(key, kMaxMidiNote));
}

void PitchTracker::step(float sample, VoiceCommands& voice) noexcept {
  State& s = *s_;
  const float y = s.lowpass[1].step(s.lowpass[0].step(sample));
  if (s.settings.source != Source::Midi) run_gate(s, y);
  if (store_decimated(s, y) && hop_due(s) && s.settings.source != Source::Midi &&
      (s.active || s.onset_pending))
    apply_hop_rules(s, analyse_window(s), voice);
  while (!s.events.empty() && s.clock >= s.events.front().time + s.timing.window_delay) {
    const TrackerEvent e = s.events.front();
    s.events.pop();
    apply_event(s, e, voice);
  }
  s.clock += 1;
}

void PitchTracker::reset() noexcept {
  // Kept: write_index, clock, the queue's head, current_note, smoothed_note and confidence.
  State& s = *s_;
  s.lowpass[0].clear();
  s.lowpass[1].clear();
  std::fill(s.window.begin(), s.window.end(), 0.0f);
  s.decimation_count = 0;
  s.envelope = 0.0f;
  s.quiet_count = 0;
  s.held_notes.clear();
  s.events.clear();
  s.candidate = {};
  s.hop_count = 0;
  s.hold_remaining = 0;
  s.gate_open = false;
  s.active = false;
  s.unsure = false;
  s.onset_pending = false;
  s.confident = false;
}

bool PitchTracker::active() const noexcept { return s_->active; }
bool PitchTracker::confident() const noexcept { return s_->confident; }
Source PitchTracker::source() const noexcept { return s_->settings.source; }
const PitchTracker::State& PitchTracker::state() const noexcept { return *s_; }

}  // namespace common::dsp
