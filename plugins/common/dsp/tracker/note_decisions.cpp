#include "common/dsp/tracker/note_decisions.h"

#include <cmath>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/window_analysis.h"

namespace common::dsp {
namespace {

using State = PitchTracker::State;
using Kind = WindowAnalysis::Kind;

// Readings closer than this to the playing note are the same note.
constexpr float kSameNote = 0.7f;
// Readings of a candidate must stay within this spread to count as consistent.
constexpr float kCandidateSpread = 0.5f;
constexpr float kBendStep = 0.3f;       // Follow bends: share of each reading's deviation taken
constexpr float kSmoothStep = 0.2f;     // otherwise: the slow follower's share per hop
constexpr float kRetuneStep = 0.25f;    // retune once the slow follower has moved this far
constexpr float kConfidentAbove = 0.6f;
constexpr float kUnconfidentBelow = 0.3f;
constexpr float kQuietDecay = 0.85f;
constexpr float kChangeDecay = 0.85f;
constexpr float kUnsureDecay = 0.985f;

void accept(State& s, float n) noexcept {
  s.current_note = n;
  s.smoothed_note = n;
  s.candidate = {};
  s.active = true;
  s.unsure = false;
  s.confidence = 1.0f;
  s.confident = true;
}

void enter_unsure(State& s) noexcept {
  s.active = true;
  s.unsure = true;
  s.confident = false;
  s.confidence = 0.0f;
}

void end_note(State& s, VoiceCommands& voice) noexcept {
  if (s.active || s.unsure) voice.release();
  s.active = false;
  s.unsure = false;
  s.confident = false;
  s.quiet_count = 0;
  s.candidate = {};
}

void set_confidence(State& s, float c) noexcept {
  s.confidence = c;
  if (c < kUnconfidentBelow && s.confident)
    s.confident = false;
  else if (c > kConfidentAbove && !s.confident)
    s.confident = true;
}

void raise_confidence(State& s) noexcept { set_confidence(s, s.confidence + (1.0f - s.confidence) * 0.5f); }

void start(State& s, float n, bool legato, VoiceCommands& voice) noexcept {
  accept(s, n);
  voice.start_note(n, legato);
}

void on_quiet(State& s, VoiceCommands& voice) noexcept {
  if (!s.active || s.unsure) return;  // the unsure state does not time out
  if (++s.quiet_count >= s.timing.quiet_hops) {
    s.quiet_count = 0;
    s.candidate = {};
    voice.release();
    s.active = false;
    s.unsure = false;
    s.confident = false;
    s.onset_pending = true;
    return;
  }
  set_confidence(s, s.confidence * kQuietDecay);
}

void on_same_note(State& s, float m, VoiceCommands& voice) noexcept {
  s.candidate = {};
  raise_confidence(s);
  if (s.settings.pitch.bends) {
    s.current_note += kBendStep * (m - s.current_note);
    voice.bend_to(s.current_note);
    return;
  }
  s.smoothed_note += kSmoothStep * (m - s.smoothed_note);
  if (std::fabs(s.smoothed_note - s.current_note) >= kRetuneStep) {
    s.current_note = s.smoothed_note;
    voice.bend_to(s.current_note);
  }
}

void restart_candidate(Candidate& c, float m) noexcept { c = {true, m, m, m, 1}; }

void on_note_change(State& s, float m, VoiceCommands& voice) noexcept {
  const float d = m - s.current_note;
  const int32_t h = round_half_away(d / 12.0f);
  const bool octave = h != 0 && std::fabs(d - 12.0f * static_cast<float>(h)) < kSameNote;
  const bool octave_up = octave && h > 0;
  Candidate& c = s.candidate;

  if (s.settings.pitch.bends) {
    if (c.present && std::fabs(c.note - m) < kCandidateSpread) {
      start(s, m, s.settings.glide_on, voice);
      return;
    }
    restart_candidate(c, m);
    set_confidence(s, s.confidence * kChangeDecay);
    return;
  }

  if (c.present) {
    const float low = std::fmin(c.low, m);
    const float high = std::fmax(c.high, m);
    if (high - low < kCandidateSpread) {
      c.count += 1;
      c.note += (m - c.note) / static_cast<float>(c.count);  // running mean of the readings
      c.low = low;
      c.high = high;
    } else {
      restart_candidate(c, m);
    }
  } else {
    restart_candidate(c, m);
  }

  const uint32_t required = octave_up ? s.timing.octave_up_hops
                            : octave  ? s.timing.octave_down_hops
                                      : s.timing.confirm_hops;
  if (c.count >= required) {
    start(s, c.note, s.settings.glide_on, voice);
    return;
  }
  if (octave_up)
    raise_confidence(s);
  else
    set_confidence(s, s.confidence * kChangeDecay);
}

void on_sounding_hop(State& s, const WindowAnalysis& a, VoiceCommands& voice) noexcept {
  const bool pitched = a.kind == Kind::Pitched;
  s.quiet_count = 0;
  if (s.onset_pending) {
    s.onset_pending = false;
    if (s.settings.source == Source::Note)
      start(s, s.settings.pitch.note, false, voice);
    else if (pitched)
      start(s, a.note, false, voice);
    else
      enter_unsure(s);
    return;
  }
  if (s.settings.source == Source::Note) return;
  if (s.unsure) {
    if (pitched) start(s, a.note, false, voice);
    return;
  }
  if (!pitched) {
    set_confidence(s, s.confidence * kUnsureDecay);
    return;
  }
  if (std::fabs(a.note - s.current_note) < kSameNote)
    on_same_note(s, a.note, voice);
  else
    on_note_change(s, a.note, voice);
}

void on_note_on(State& s, uint8_t key, VoiceCommands& voice) noexcept {
  s.held_notes.remove(key);
  const bool other_held = !s.held_notes.empty();
  s.held_notes.push_newest(key);
  start(s, key, s.settings.glide_on && other_held, voice);
}

void on_note_off(State& s, uint8_t key, VoiceCommands& voice) noexcept {
  if (s.held_notes.empty()) return;
  const bool was_newest = s.held_notes.newest() == key;
  if (!s.held_notes.remove(key)) return;
  if (s.held_notes.empty())
    end_note(s, voice);
  else if (was_newest)  // last-note priority: the previous note takes over
    start(s, s.held_notes.newest(), s.settings.glide_on, voice);
}

}  // namespace

void apply_hop_rules(State& s, const WindowAnalysis& a, VoiceCommands& voice) noexcept {
  if (a.kind == Kind::Quiet)
    on_quiet(s, voice);
  else
    on_sounding_hop(s, a, voice);
}

void apply_onset(State& s, const WindowAnalysis& a, VoiceCommands& voice) noexcept {
  s.onset_pending = false;
  s.quiet_count = 0;
  if (s.settings.source == Source::Note)
    start(s, s.settings.pitch.note, false, voice);
  else if (a.kind == Kind::Pitched)
    start(s, a.note, false, voice);
  else
    enter_unsure(s);
}

void apply_event(State& s, const TrackerEvent& e, VoiceCommands& voice) noexcept {
  const Source source = s.settings.source;
  switch (e.kind) {
    case EventKind::Onset:
      if (source == Source::Audio)
        apply_onset(s, analyse_window(s), voice);
      else if (source == Source::Note)
        apply_onset(s, WindowAnalysis::quiet(), voice);
      break;
    case EventKind::Release:
      if (source == Source::Midi) break;
      s.onset_pending = false;
      end_note(s, voice);
      break;
    case EventKind::NoteOn:
      if (source == Source::Midi) on_note_on(s, e.note, voice);
      break;
    case EventKind::NoteOff:
      if (source == Source::Midi) on_note_off(s, e.note, voice);
      break;
  }
}

void clear_for_source_change(State& s, VoiceCommands& voice) noexcept {
  s.quiet_count = 0;
  s.held_notes.clear();
  s.events.clear();
  s.candidate = {};
  s.active = false;
  s.unsure = false;
  s.onset_pending = false;
  s.confident = false;
  voice.release();
}

}  // namespace common::dsp
