#include "common/dsp/tracker/deadline_vote.h"

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/attack_evidence.h"
#include "common/dsp/tracker/tracker_config.h"

namespace common::dsp::tracker {
namespace {

constexpr DeadlineVoteConfig kConfig = kTrackerConfig.deadline_vote;

Proposal start(float note, float period) noexcept { return {Verdict::Start, note, period}; }
// A note decided from its pitch alone: its period follows from the note.
Proposal start_at(float note, float analysis_rate) noexcept { return start(note, analysis_rate / note_to_hz(note)); }

std::optional<Proposal> settled_pitch(const Awaiting& p, float rate) noexcept {
  if (const auto settled = settled_note(p)) return start_at(*settled, rate);
  return std::nullopt;
}

std::optional<Proposal> short_run(const Awaiting& p, float) noexcept {
  const Candidate& c = p.run.candidate;
  if (!c.present || c.count < kConfig.deadline_readings) return std::nullopt;
  return start(attack_median(p).value_or(c.note), p.run.period);
}

std::optional<Proposal> pluck_agreement(const Awaiting& p, float rate) noexcept {
  if (!p.held) return std::nullopt;
  const auto agreed = agreed_note(p, kConfig.agreement_readings);
  if (!agreed || another_note_competes(p, *agreed, kConfig.competing_readings)) return std::nullopt;
  return start_at(*agreed, rate);
}

std::optional<Proposal> run_before_last_reading(const Awaiting& p, float) noexcept {
  const Candidate& previous = p.run.previous;
  const bool holds = previous.count >= kConfig.previous_run_readings ||
                     (previous.count >= kConfig.short_previous_run_readings && !left_run_for_another_note(p.run));
  if (!holds) return std::nullopt;
  return start(previous.note, p.run.previous_period);
}

std::optional<Proposal> playing_note_rings_on(const Awaiting& p, float) noexcept {
  if (!p.held || names_other_notes(p, p.held->note)) return std::nullopt;
  return Proposal{Verdict::CarryOn};
}

std::optional<Proposal> nothing_usable(const Awaiting&, float) noexcept { return Proposal{Verdict::Unprocessed}; }

}  // namespace

const std::array<EvidenceTerm, 6> kDeadlineTerms = {{
    {"settled pitch", 32,
     "a struck string is sharp while it swings hard and falls toward its note as the swing decays: where the "
     "readings fall with their power, the note they fall toward",
     settled_pitch},
    {"short run", 16,
     "fewer consistent readings than the first count still name the note at the deadline (the middle of the "
     "attack's readings where the pitch jumped into the run)",
     short_run},
    {"new pluck's agreement", 8,
     "a body's thump can read between a new pluck's readings so that no run forms; undecided, the note before "
     "would play on through it, so the note most readings agree on is the better evidence, unless other readings "
     "agree on a second note (a body's resonance that sounds on through the attack)",
     pluck_agreement},
    {"run before the last reading", 4,
     "the latest reading moved away from a consistent run (an attack's pitch still settling): the run is the "
     "evidence there is, unless it is short and the latest reading names another note",
     run_before_last_reading},
    {"playing note rings on", 2,
     "a new pluck whose readings still name the playing note in some octave, or are too few to say, is that "
     "note played again: it carries on",
     playing_note_rings_on},
    {"nothing usable", 1,
     "no usable pitch yet, or a new pluck of a note not yet clear: the unprocessed sub is never a wrong note",
     nothing_usable},
}};

Timing timing_of(const Awaiting& p, uint64_t t, uint64_t hop, uint64_t delay) noexcept {
  if (p.late) return Timing::Late;
  if (t + hop > p.found_at + delay) return Timing::Deadline;
  if (t + hop > p.onset_at + delay) return Timing::Due;
  return Timing::Early;
}

uint32_t readings_needed(Timing when, bool held) noexcept {
  switch (when) {
    case Timing::Early:
      return kConfig.sure_readings;
    case Timing::Due:
      return held ? kConfig.first_readings : kConfig.sure_readings;
    case Timing::Deadline:
    case Timing::Late:
      return kConfig.first_readings;
  }
  return kConfig.sure_readings;
}

// A start under the lowest bass string that fewer readings than the sure count support: a
// thump's, not yet a note's.
bool below_any_bass(const Awaiting& p, const Proposal& proposal) noexcept {
  return proposal.verdict == Verdict::Start && proposal.note < kConfig.lowest_bass_note &&
         p.run.candidate.count < kConfig.sure_readings;
}

Decision vote_at_deadline(const Awaiting& p, float analysis_rate) noexcept {
  // The terms are heaviest first and each outweighs all lighter ones together: the first that
  // holds carries the vote, and the lighter ones need not be asked. A start under the lowest
  // bass string on fewer readings than the sure count holds for no term.
  for (const EvidenceTerm& term : kDeadlineTerms)
    if (const auto proposal = term.score(p, analysis_rate); proposal && !below_any_bass(p, *proposal))
      return {*proposal, &term};
  return {};
}

Decision decide_onset(const Awaiting& p, Timing when, bool added, float analysis_rate) noexcept {
  const Candidate& c = p.run.candidate;
  if (added) {
    const bool held = c.high - c.low < kConfig.held_spread && !run_still_decaying(p);
    if (c.count >= readings_needed(when, held)) {
      // Once the start is due the run may still be one side of an attack that dips or
      // overshoots before it settles.
      const bool deciding = when == Timing::Due || when == Timing::Deadline;
      const float run = deciding ? attack_median(p).value_or(c.note) : c.note;
      const Proposal proposal = start(settled_note(p).value_or(run), p.run.period);
      if (!below_any_bass(p, proposal)) return {proposal, nullptr};
    }
  }
  // Without need the decision waits for the readings the lookahead still brings.
  if (when != Timing::Deadline) return {};
  return vote_at_deadline(p, analysis_rate);
}

}  // namespace common::dsp::tracker
