#include "common/dsp/tracker/note_decisions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/attack_evidence.h"
#include "common/dsp/tracker/deadline_vote.h"
#include "common/dsp/tracker/tracker_config.h"
#include "common/dsp/tracker/window_analysis.h"

namespace common::dsp {
namespace {

using State = PitchTracker::State;
using Kind = WindowAnalysis::Kind;
using tracker::Awaiting;
using tracker::Candidate;
using tracker::kAttackReadings;
using tracker::LocatedChange;
using tracker::Phase;
using tracker::Plan;
using tracker::Playing;
using tracker::ReadingRun;
using tracker::Released;
using tracker::Timing;
using tracker::Verdict;

constexpr TrackerConfig kConfig = kTrackerConfig;
constexpr float kBendStep = kConfig.bend_step;
constexpr float kSmoothStep = kConfig.smooth_step;
constexpr float kConfidentAbove = kConfig.confident_above;
constexpr float kUnconfidentBelow = kConfig.unconfident_below;
constexpr float kQuietDecay = kConfig.quiet_decay;

}  // namespace

void clear_for_source_change(State& s, VoiceCommands& voice) noexcept {
  s.note_source.clear();
  s.midi.clear();
  s.events.clear();
  s.out.clear();
  s.plan = {};
  s.planned.clear();
  voice.release();
}

// ---- Audio source: decisions on the newest audio, carried out one window delay later ----
namespace {

using Cmd = PlannedCommand::Kind;

// Queues a command for the moment `at` (input clock) reaches the output. Commands leave in
// time order, and none can be due before the audio the engine outputs now.
void plan_at(State& s, uint64_t at, Cmd kind, float note = 0.0f, bool legato = false) noexcept {
  const uint64_t delay = s.timing.window_delay;
  const uint64_t now_out = s.clock >= delay ? s.clock - delay : 0;
  at = std::max({at, now_out, s.last_planned});
  s.last_planned = at;
  s.planned.push({at, kind, note, legato});
}

void plan_confidence(State& s, Playing& p, float c, uint64_t at) noexcept {
  p.confidence = c;
  if (c < kUnconfidentBelow && p.confident) {
    p.confident = false;
    plan_at(s, at, Cmd::Unconfident);
  } else if (c > kConfidentAbove && !p.confident) {
    p.confident = true;
    plan_at(s, at, Cmd::Confident);
  }
}

// A note is decided from `at` on: the phase becomes Playing. What was planned for the note
// before it from then on (its bends, its confidence during the change) no longer applies.
Playing& plan_start(State& s, uint64_t at, float n, float period, bool legato) noexcept {
  while (!s.planned.empty() && s.planned.back().time > at && s.planned.back().kind != Cmd::Release)
    s.planned.pop_back();
  s.last_planned = s.planned.empty() ? 0 : s.planned.back().time;
  plan_at(s, at, Cmd::Start, n, legato);
  Playing p;
  p.refining = true;
  p.start_at = s.last_planned;
  p.note = p.bent = p.smoothed = n;
  p.settling = kConfig.settle_readings;
  p.changed_from = -1.0f;
  p.glide.restart(at);
  p.held_until = s.clock;  // the reading that decided it named it
  p.faded = false;
  p.period = period;
  p.confidence = 1.0f;
  p.confident = true;
  return s.plan.state.emplace<Playing>(p);
}

// An onset at `at`, found at `found`: the phase becomes Awaiting. A new pluck's `held` note
// plays on until the pluck is decided.
void begin_onset(State& s, uint64_t at, uint64_t found, std::optional<Playing> held) noexcept {
  Awaiting a;
  a.onset_at = at;
  a.found_at = found;
  a.held = held;
  if (a.held) {
    a.held->run.candidate = {};
    a.held->quiet_count = 0;
  }
  s.plan.last_onset = found;
  s.plan.state.emplace<Awaiting>(a);
}

uint64_t hop_input(const State& s) noexcept { return static_cast<uint64_t>(s.timing.hop) * s.timing.decimation; }

// An onset waits for readings of its note; the readings that still reach back before it are
// not the note's. Out of line, as follow_note is.
[[gnu::noinline]] void await_note(State& s, Awaiting& p, const Reading& read, uint64_t t) noexcept {
  const Reading r = tracker::with_octave_settled(p, read);
  const Timing when = tracker::timing_of(p, t, hop_input(s), s.timing.window_delay);
  const bool added = r.kind == Kind::Pitched && t >= p.found_at + r.span / 2;
  if (added) {
    if (p.attack_count < p.attack.size()) p.attack[p.attack_count++] = {r.note, r.power};
    tracker::add_to_run(p.run, s.plan.last_reading, r, t);
  }
  const tracker::Proposal decided = tracker::decide_onset(p, when, added, s.timing.analysis_rate).proposal;
  switch (decided.verdict) {
    case Verdict::Wait:
      break;
    case Verdict::Start:
      plan_start(s, p.onset_at, decided.note, decided.period, false);
      break;
    case Verdict::CarryOn: {
      const Playing on = *p.held;
      s.plan.state.emplace<Playing>(on);
      break;
    }
    case Verdict::Unprocessed:
      // The engine plays the unprocessed sub from the onset until the readings agree.
      p.late = true;
      p.held.reset();
      plan_at(s, p.onset_at, Cmd::Unsure);
      break;
  }
}

// A reading of the note whose start is still queued moves that start's note.
bool refine_start(State& s, Playing& p, const Reading& r) noexcept {
  p.refining = p.refining && s.clock < p.start_at + s.timing.window_delay && !s.planned.empty() &&
               s.planned.back().kind == Cmd::Start && s.planned.back().time == p.start_at;
  if (!p.refining) return false;
  p.note += kConfig.refine_step * (r.note - p.note);
  p.bent = p.smoothed = p.note;
  PlannedCommand& c = s.planned.back();
  c.note = p.note;
  // A change whose readings came back to the key it left was the old note's pitch moving, not
  // a new note: the old note carries on, retuned to where it was, instead of starting again.
  if (p.changed_from >= 0.0f && round_half_away(p.note) == round_half_away(p.changed_from)) {
    c.kind = Cmd::Bend;
    c.note = p.note = p.bent = p.smoothed = p.changed_from;
    p.refining = false;
  }
  return true;
}

// A held note: readings near it follow bends, others build a candidate for a change. Kept out
// of line: it runs once a hop, and the link-time inliner may otherwise fold it into the
// engine's per-sample loop.
[[gnu::noinline]] void follow_note(State& s, Playing& p, const Reading& read, uint64_t t) noexcept {
  // Of a reading whose octave is in doubt, the octave of the held note is taken, as long as
  // the held note still reads clearly: after it faded the reading is a new note's.
  Reading r = read;
  if (r.octave_doubt && !p.faded && std::fabs(r.note - 12.0f - p.note) < kConfig.octave_doubt_reach) {
    r.note -= 12.0f;
    r.period *= 2.0f;
  }
  const uint64_t centre = t - std::min(t, r.span / 2);
  if (r.kind != Kind::Pitched) {
    plan_confidence(s, p, p.confidence * kConfig.unsure_decay, centre);
    p.faded = true;
    p.glide.interrupt();
    return;
  }
  const float d = r.note - p.note;
  if (std::fabs(d) < kConfig.same_note) {
    p.run.candidate = {};
    p.glide.restart(centre);
    p.held_until = t;
    p.faded = false;
    // Steady readings well within the note give its period; those of a change in progress
    // (moving from hop to hop) do not.
    if (std::fabs(d) < kConfig.period_reach && std::fabs(r.note - s.plan.last_reading) < kConfig.period_step)
      p.period = r.period;
    s.plan.last_reading = r.note;
    plan_confidence(s, p, p.confidence + (1.0f - p.confidence) * 0.5f, centre);
    if (refine_start(s, p, r)) return;
    if (s.settings.pitch.bends) {
      p.bent += kBendStep * (r.note - p.bent);
      plan_at(s, centre, Cmd::Bend, p.bent);
    } else {
      const bool settling = p.settling > 0;
      if (settling) --p.settling;
      p.smoothed += (settling ? kConfig.settle_step : kSmoothStep) * (r.note - p.smoothed);
      if (std::fabs(p.smoothed - p.bent) >= kConfig.retune_step) {
        p.bent = p.smoothed;
        plan_at(s, centre, Cmd::Bend, p.bent);
      }
    }
    return;
  }
  tracker::add_to_run(p.run, s.plan.last_reading, r, t);
  p.glide.add(r.note, p.note, kConfig.glide_slack);
  const Candidate& c = p.run.candidate;
  const int32_t h = round_half_away(d / 12.0f);
  const bool octave = h != 0 && std::fabs(d - 12.0f * static_cast<float>(h)) < kConfig.octave_jump_reach;
  const uint32_t required = s.settings.pitch.bends ? kConfig.bend_readings
                            : octave               ? kConfig.octave_readings
                                                   : kConfig.change_readings;
  if (c.count < required) {
    plan_confidence(s, p, p.confidence * kConfig.change_decay, centre);
    return;
  }
  // Confirmed: the change begins where the new period starts to explain the audio, or, where
  // the old note rang on under the new one, further back where the old period stopped
  // explaining it; never after the first clean reading of the new note. It may lie before
  // that reading's span: readings of the new note that moved too much to join the run (a rough
  // attack, or the window still holding the old note) came before it.
  const LocatedChange change = tracker::locate_change(s.view(), p.run.period, p.period, s.linear);
  const uint64_t first = p.run.at;
  uint64_t at = std::min(t - std::min(t, change.back), first);
  // Where the window no longer holds the old note behind the change (the readings took long
  // to agree), the change began by the first reading after the old note's last; not inside
  // a silent stretch, though: there the old note had ended and the new one not yet begun.
  if (!change.behind_old_note) {
    at = std::min(at, p.held_until + hop_input(s));
    at = t - std::min(t, tracker::after_silence(s.view(), t - std::min(t, at), t - std::min(t, first), start_level(s)));
  }
  // A slide into the note (not followed as a bend) plays the note from where it set off. The
  // readings of a step between notes move one way too, while the window holds both: a slide
  // is told from them by its length.
  const auto slide = static_cast<uint64_t>(kConfig.glide_spans * static_cast<float>(p.run.span));
  if (!s.settings.pitch.bends && p.glide.leads_to(c.note, p.note, c.count, kConfig.glide_readings, p.run.at, slide))
    at = std::min(at, p.glide.from);
  const float from = p.bent;
  const float note = c.note, period = p.run.period;
  plan_start(s, at, note, period, s.settings.glide_on).changed_from = from;
}

// A hop's peak well above the last hops' while a note plays is a new pluck; returns the
// last hops' peak then, else 0.
float new_pluck(State& s, const Reading& r, uint64_t t) noexcept {
  Plan& p = s.plan;
  float before = 0.0f;
  for (float v : p.hop_peaks) before = std::fmax(before, v);
  p.hop_peaks[p.peak_index] = r.hop_peak;
  p.peak_index = (p.peak_index + 1) % static_cast<uint32_t>(p.hop_peaks.size());
  const bool pluck = p.phase() == Phase::Playing && r.kind != Kind::Quiet &&
                     r.hop_peak > kConfig.reattack_ratio * before && before > 0.0f &&
                     t >= p.last_onset + s.timing.reattack_gap;
  return pluck ? before : 0.0f;
}

// A quiet reading while a note plays: a quiet stretch long enough releases the note where it
// began; the next sound is an onset.
void on_quiet(State& s, Playing& p, const Reading& r, uint64_t t) noexcept {
  if (p.quiet_count++ == 0) p.quiet_since = t - std::min(t, std::max(r.span, hop_input(s)));
  if (p.quiet_count >= s.timing.quiet_hops) {
    plan_at(s, p.quiet_since, Cmd::Release);
    s.plan.state.emplace<Released>();
    return;
  }
  plan_confidence(s, p, p.confidence * kQuietDecay, t);
  p.faded = true;
  p.glide.interrupt();
}

}  // namespace

bool plan_listening(const State& s) noexcept { return s.plan.phase() != Phase::Idle; }

void plan_gate_event(State& s, EventKind kind, uint64_t at) noexcept {
  Plan& p = s.plan;
  if (kind == EventKind::Onset) {
    begin_onset(s, at, at, std::nullopt);
    return;
  }
  plan_at(s, at, Cmd::Release);
  const auto peaks = p.hop_peaks;
  p = {};
  p.hop_peaks = peaks;
}

void apply_reading(State& s, const Reading& r) noexcept {
  Plan& p = s.plan;
  const uint64_t t = s.clock;
  // A new pluck is found where its hop first rises above the level of the note before it, and
  // begins where that rise left the note's fading tail.
  if (const float before = new_pluck(s, r, t); before > 0.0f) {
    const Playing held = *p.playing();
    const uint64_t rise = tracker::find_rise(s.view(), before);
    begin_onset(s, t - std::min(t, tracker::find_dip(s.view(), rise, held.period, start_level(s))),
                t - std::min(t, rise), held);
  }
  if (r.kind == Kind::Quiet) {
    if (Playing* playing = p.playing()) on_quiet(s, *playing, r, t);
    return;
  }
  if (Playing* playing = p.playing()) playing->quiet_count = 0;
  // After a quiet stretch the next note's attack rises through the quiet level partway up,
  // as it does through the gate: it begins where it first rose as far below the gate.
  if (p.phase() == Phase::Released) {
    const uint64_t at = t - std::min(t, tracker::find_start(s.view(), start_level(s)));
    begin_onset(s, at, at, std::nullopt);
  }
  if (Awaiting* awaiting = p.awaiting())
    await_note(s, *awaiting, r, t);
  else if (Playing* playing = p.playing())
    follow_note(s, *playing, r, t);
}

void dispatch_due(State& s, VoiceCommands& voice) noexcept {
  while (!s.planned.empty() && s.clock >= s.planned.front().time + s.timing.window_delay) {
    const PlannedCommand c = s.planned.front();
    s.planned.pop();
    switch (c.kind) {
      case Cmd::Start:
        s.out.start(c.note, c.legato, voice);
        break;
      case Cmd::Bend:
        s.out.bend(c.note, voice);
        break;
      case Cmd::Release:
        s.out.end(voice);
        break;
      case Cmd::Unsure:
        s.out.enter_unsure();
        break;
      case Cmd::Confident:
        s.out.confident = true;
        break;
      case Cmd::Unconfident:
        s.out.confident = false;
        break;
    }
  }
}

}  // namespace common::dsp
