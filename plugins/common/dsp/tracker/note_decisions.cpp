#include "common/dsp/tracker/note_decisions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/attack_evidence.h"
#include "common/dsp/tracker/deadline_vote.h"
#include "common/dsp/tracker/follower.h"
#include "common/dsp/tracker/tracker_config.h"
#include "common/dsp/tracker/window_analysis.h"

namespace common::dsp::tracker {
namespace {

using State = PitchTracker::State;
using Kind = ReadingKind;

constexpr PhaseConfig kConfig = kTrackerConfig.phases;

}  // namespace

void clear_for_source_change(State& s, VoiceCommands& voice) noexcept {
  s.note_source.clear();
  s.midi.clear();
  s.events.clear();
  s.out.clear();
  s.plan = {};
  s.schedule.clear();
  voice.release();
}

// ---- Audio source: decisions on the newest audio, carried out one window delay later ----
namespace {

using Cmd = PlannedCommand::Kind;

uint64_t hop_input(const State& s) noexcept { return static_cast<uint64_t>(s.timing.hop) * s.timing.decimation; }

// Plans a command for the moment `at` (input clock) reaches the output.
void plan_at(State& s, uint64_t at, Cmd kind) noexcept { s.schedule.plan(s.clock, at, kind); }

// The follower of the playing note, for the reading at the current clock.
FollowContext follow_context(State& s) noexcept {
  return {s.schedule, s.clock,  s.settings.pitch.bends, s.settings.snap, s.plan.last_reading,
          s.view(),   s.linear, hop_input(s),           start_level(s)};
}

// A note is decided from `at` on: the phase becomes Playing. What was planned for the note
// before it from then on (its bends, its confidence during the change) no longer applies.
Playing& plan_start(State& s, uint64_t at, float n, float period, bool legato) noexcept {
  const uint64_t start_at = s.schedule.plan_start(s.clock, at, n, legato);
  return s.plan.state.emplace<Playing>(Follower::started(start_at, at, n, period, s.clock));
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

// A reading is evidence of an onset's note once it no longer reaches back before the onset.
// After the deadline, while the unprocessed sub plays, a reading whose harmonics the tilted
// window does not hear is none: a click's blur is over by then, and what rings on is a partial
// of the body the pluck struck, which the string's own period follows.
bool evidence_of_onset(const Awaiting& p, const Reading& r, uint64_t t) noexcept {
  return r.kind == Kind::Pitched && t >= p.found_at + r.span / 2 && !(p.late && r.harmonics_unheard);
}

// An onset waits for readings of its note.
void await_note(State& s, Awaiting& p, const Reading& read, uint64_t t) noexcept {
  const Reading r = with_octave_settled(p, read);
  const Timing when = timing_of(p, t, hop_input(s), s.timing.window_delay);
  const bool added = evidence_of_onset(p, r, t);
  if (added) {
    if (p.attack_count < p.attack.size()) p.attack[p.attack_count++] = {r.note, r.power};
    add_to_run(p.run, s.plan.last_reading, r, t);
  }
  const Proposal decided = decide_onset(p, when, added, s.timing.analysis_rate).proposal;
  switch (decided.verdict) {
    case Verdict::Wait:
      break;
    case Verdict::Start:
      plan_start(s, p.onset_at, decided.note, decided.period, false);
      break;
    case Verdict::CarryOn: {
      Playing on = *p.held;
      on.carried_through_pluck = true;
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

// A held note: readings near it follow bends, others build a candidate for a change.
void follow_note(State& s, Playing& p, const Reading& r) noexcept {
  const FollowContext context = follow_context(s);
  if (const auto change = Follower(context).follow(p, r))
    plan_start(s, change->at, change->note, change->period, s.settings.glide_on).changed_from = change->from;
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
  const FollowContext context = follow_context(s);
  Follower(context).fade(p, kConfig.quiet_decay, t);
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
    const uint64_t rise = find_rise(s.view(), before);
    begin_onset(s, t - std::min(t, find_dip(s.view(), rise, held.period, start_level(s))), t - std::min(t, rise), held);
  }
  if (r.kind == Kind::Quiet) {
    if (Playing* playing = p.playing()) on_quiet(s, *playing, r, t);
    return;
  }
  if (Playing* playing = p.playing()) playing->quiet_count = 0;
  // After a quiet stretch the next note's attack rises through the quiet level partway up,
  // as it does through the gate: it begins where it first rose as far below the gate.
  if (p.phase() == Phase::Released) {
    const uint64_t at = t - std::min(t, find_start(s.view(), start_level(s)));
    begin_onset(s, at, at, std::nullopt);
  }
  if (Awaiting* awaiting = p.awaiting())
    await_note(s, *awaiting, r, t);
  else if (Playing* playing = p.playing())
    follow_note(s, *playing, r);
}

void dispatch_due(State& s, VoiceCommands& voice) noexcept { s.schedule.pop_due(s.clock, s.out, voice); }

}  // namespace common::dsp::tracker
