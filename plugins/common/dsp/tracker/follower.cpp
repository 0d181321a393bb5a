#include "common/dsp/tracker/follower.h"

#include <algorithm>
#include <cmath>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/attack_evidence.h"
#include "common/dsp/tracker/tracker_config.h"

namespace common::dsp::tracker {
namespace {

using Kind = ReadingKind;
using Cmd = PlannedCommand::Kind;
constexpr FollowerConfig kConfig = kTrackerConfig.follower;

// A change of `d` semitones to a period the detector commonly takes for the note's own: an
// octave (half or twice the period) or a twelfth (the third a missing fundamental is read
// from, or three times the period).
bool harmonic_jump(float d) noexcept {
  const float a = std::fabs(d);
  return (a > kSemitonesPerOctave / 2.0f && off_whole_octaves(a) < kConfig.harmonic_jump_reach) ||
         std::fabs(a - kSemitonesPerTwelfth) < kConfig.harmonic_jump_reach;
}

}  // namespace

Playing Follower::started(uint64_t start_at, uint64_t at, float note, float period, uint64_t now) noexcept {
  Playing p;
  p.refining = true;
  p.start_at = start_at;
  p.note = p.bent = p.smoothed = note;
  p.settling = kConfig.settle_readings;
  p.changed_from = -1.0f;
  p.glide.restart(at);
  p.held_until = now;  // the reading that decided it named it
  p.faded = false;
  p.period = period;
  p.confidence = 1.0f;
  p.confident = true;
  return p;
}

void Follower::set_confidence(Playing& p, float confidence, uint64_t at) noexcept {
  p.confidence = confidence;
  if (confidence < kConfig.unconfident_below && p.confident) {
    p.confident = false;
    c_.schedule.plan(c_.now, at, Cmd::Unconfident);
  } else if (confidence > kConfig.confident_above && !p.confident) {
    p.confident = true;
    c_.schedule.plan(c_.now, at, Cmd::Confident);
  }
}

void Follower::fade(Playing& p, float decay, uint64_t at) noexcept {
  set_confidence(p, p.confidence * decay, at);
  p.faded = true;
  p.glide.interrupt();
}

// A reading of the note whose start is still on its way moves that start's note.
bool Follower::refine_start(Playing& p, const Reading& r) noexcept {
  PlannedCommand* start = p.refining ? c_.schedule.start_on_its_way(c_.now, p.start_at) : nullptr;
  p.refining = start != nullptr;
  if (!p.refining) return false;
  p.note += kConfig.refine_step * (r.note - p.note);
  p.bent = p.smoothed = p.note;
  start->note = p.note;
  // A change whose readings came back to the key it left was the old note's pitch moving, not
  // a new note: the old note carries on, retuned to where it was, instead of starting again.
  if (p.changed_from >= 0.0f && round_half_away(p.note) == round_half_away(p.changed_from)) {
    start->kind = Cmd::Bend;
    start->note = p.note = p.bent = p.smoothed = p.changed_from;
    p.refining = false;
  }
  return true;
}

// A reading of the playing note: it gives the note's period when steady, raises the
// confidence, refines a start still on its way, and otherwise bends the voice toward it or
// moves the slow follower.
void Follower::follow_same_note(Playing& p, const Reading& r, uint64_t centre) noexcept {
  const float d = r.note - p.note;
  p.run.candidate = {};
  p.glide.restart(centre);
  p.held_until = c_.now;
  p.faded = false;
  p.carried_through_pluck = false;
  // Steady readings well within the note give its period; those of a change in progress
  // (moving from hop to hop) do not.
  if (std::fabs(d) < kConfig.period_reach && std::fabs(r.note - c_.last_reading) < kConfig.period_step)
    p.period = r.period;
  c_.last_reading = r.note;
  set_confidence(p, p.confidence + (1.0f - p.confidence) * kConfig.confidence_rise, centre);
  if (refine_start(p, r)) return;
  if (p.tuned < 0.0f) p.tuned = c_.snap ? std::round(p.bent) : p.bent;
  const auto bend = [&](float to) {
    p.bent = to;
    p.tuned = c_.snap ? snapped_bend(p.tuned, to) : to;
    c_.schedule.plan(c_.now, centre, Cmd::Bend, to);
  };
  if (c_.bends) {
    bend(p.bent + kConfig.bend_step * (r.note - p.bent));
  } else {
    const bool settling = p.settling > 0;
    if (settling) --p.settling;
    p.smoothed += (settling ? kConfig.settle_step : kConfig.smooth_step) * (r.note - p.smoothed);
    // Retuned once the slow follower moved far enough from the last tuned note, and, with
    // Snap, once it lies clearly in another semitone than the one the voice keeps: a retune
    // that fell short of that semitone would otherwise hold the old one while the pitch
    // settles beyond it by less than a retune step.
    const bool other_semitone = c_.snap && std::fabs(p.smoothed - p.tuned) >= 0.5f + kConfig.snap_retune_past_half;
    if (std::fabs(p.smoothed - p.bent) >= kConfig.retune_step || other_semitone) bend(p.smoothed);
  }
}

// Where a confirmed change begins: where the new period starts to explain the audio, or,
// where the old note rang on under the new one, further back where the old period stopped
// explaining it; never after the first clean reading of the new note. It may lie before that
// reading's span: readings of the new note that moved too much to join the run (a rough
// attack, or the window still holding the old note) came before it.
uint64_t Follower::change_start(const Playing& p) const noexcept {
  const uint64_t t = c_.now;
  const LocatedChange change = locate_change(c_.window, p.run.period, p.period, c_.scratch);
  const uint64_t first = p.run.at;
  uint64_t at = std::min(t - std::min(t, change.back), first);
  // Where the history holds no stretch of the old note alone behind the change, the change
  // began by the first reading after the old note's last. Never inside a silent stretch,
  // though: there the old note had ended and the new one not yet begun.
  if (!change.behind_old_note) at = std::min(at, p.held_until + c_.hop_input);
  at = t - std::min(t, after_silence(c_.window, t - std::min(t, at), t - std::min(t, first), c_.start_level));
  // A slide into the note (not followed as a bend) plays the note from where it set off. The
  // readings of a step between notes move one way too, while the window holds both: a slide
  // is told from them by its length.
  const Candidate& c = p.run.candidate;
  const auto slide = static_cast<uint64_t>(kConfig.glide_spans * static_cast<float>(p.run.span));
  if (!c_.bends && p.glide.leads_to(c.note, p.note, c.count, p.run.at, slide)) at = std::min(at, p.glide.from);
  return at;
}

std::optional<Change> Follower::follow(Playing& p, const Reading& read) noexcept {
  // Of a reading whose octave is in doubt, the octave of the held note is taken, as long as
  // the held note still reads clearly: after it faded the reading is a new note's.
  Reading r = read;
  if (r.octave_below_possible() && !p.faded &&
      std::fabs(r.note - kSemitonesPerOctave - p.note) < kConfig.octave_doubt_reach) {
    r.note -= kSemitonesPerOctave;
    r.period *= 2.0f;  // twice the period: an octave down
  }
  const uint64_t t = c_.now;
  const uint64_t centre = t - std::min(t, r.span / 2);
  // A body's resonance that a new pluck rang reads clearly while the string's harmonics do not
  // follow it; the note the pluck carried on is not changed by it.
  if (r.kind != Kind::Pitched || (p.carried_through_pluck && r.harmonics_unheard)) {
    fade(p, kConfig.unsure_decay, centre);
    return std::nullopt;
  }
  const float d = r.note - p.note;
  if (std::fabs(d) < kConfig.same_note) {
    follow_same_note(p, r, centre);
    return std::nullopt;
  }
  // Other readings build a run: a change once long enough.
  add_to_run(p.run, c_.last_reading, r, t);
  p.glide.add(r.note, p.note, kConfig.glide_slack);
  const Candidate& c = p.run.candidate;
  const uint32_t required = c_.bends           ? kConfig.bend_readings
                            : harmonic_jump(d) ? kConfig.harmonic_jump_readings
                                               : kConfig.change_readings;
  if (c.count < required) {
    set_confidence(p, p.confidence * kConfig.change_decay, centre);
    return std::nullopt;
  }
  return Change{change_start(p), c.note, p.run.period, p.bent};
}

}  // namespace common::dsp::tracker
