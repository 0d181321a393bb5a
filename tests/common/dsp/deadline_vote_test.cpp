// The vote that decides an onset's note: one row per evidence term, and the readings a run
// needs as the deadline nears.
#include "common/dsp/tracker/deadline_vote.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/attack_evidence.h"
#include "common/dsp/tracker/tracker_config.h"

using namespace common::dsp;
using namespace common::dsp::tracker;

namespace {

constexpr float kRate = 3000.0f;  // the analysis rate at 48 kHz

// An onset's readings as the tracker gathers them: each joins the attack and the runs.
Awaiting onset_read(const std::vector<float>& notes, const std::vector<float>& powers, std::optional<float> held) {
  Awaiting p;
  if (held) {
    p.held = Playing{};
    p.held->note = *held;
  }
  float last_reading = 0.0f;
  for (size_t i = 0; i < notes.size(); ++i) {
    Reading r;
    r.kind = ReadingKind::Pitched;
    r.note = notes[i];
    r.period = kRate / note_to_hz(notes[i]);
    r.power = i < powers.size() ? powers[i] : 0.0f;
    r.span = 1900;
    p.attack[p.attack_count++] = {r.note, r.power};
    add_to_run(p.run, last_reading, r, 240 * i);
  }
  return p;
}

}  // namespace

TEST(DeadlineVote, EachEvidenceTermDecidesWhereNoHeavierOneHolds) {
  struct Case {
    const char* name;
    std::vector<float> notes, powers;
    std::optional<float> held;  // a new pluck while this note plays
    const char* term;           // the term expected to decide
    Verdict verdict;
    float note;  // Start only
  };
  const std::vector<Case> cases = {
      {"readings fall with their power",
       {30.75f, 30.55f, 30.45f, 30.40f},
       {0.016f, 0.008f, 0.004f, 0.002f},
       std::nullopt,
       "settled pitch",
       Verdict::Start,
       30.35f},
      // A reading up to half a semitone under the latest is the string still settling and
      // joins the fit; one further under is another note's and leaves the fit as it was.
      {"readings fall with their power, one 0.45 semitone under the latest",
       {30.75f, 30.55f, 29.95f, 30.45f, 30.40f},
       {0.016f, 0.008f, 0.006f, 0.004f, 0.002f},
       std::nullopt,
       "settled pitch",
       Verdict::Start,
       30.1993f},
      {"readings fall with their power, one 0.55 semitone under the latest",
       {30.75f, 30.55f, 29.85f, 30.45f, 30.40f},
       {0.016f, 0.008f, 0.006f, 0.004f, 0.002f},
       std::nullopt,
       "settled pitch",
       Verdict::Start,
       30.35f},
      // A string struck hard reads up to 4 semitones sharp while it falls: such a reading
      // joins the fit (which may not place the note more than a quarter semitone under the
      // lowest reading); one further sharp is another note's.
      {"readings fall with their power from 3.5 semitones sharp",
       {33.9f, 30.75f, 30.55f, 30.45f, 30.40f},
       {0.02f, 0.016f, 0.008f, 0.004f, 0.002f},
       std::nullopt,
       "settled pitch",
       Verdict::Start,
       30.15f},
      {"readings fall with their power after one 4.5 semitones sharp",
       {34.9f, 30.75f, 30.55f, 30.45f, 30.40f},
       {0.02f, 0.016f, 0.008f, 0.004f, 0.002f},
       std::nullopt,
       "settled pitch",
       Verdict::Start,
       30.35f},
      // The fit needs three readings; two that fall with their power are a short run.
      {"three readings fall with their power",
       {30.75f, 30.55f, 30.45f},
       {0.016f, 0.008f, 0.004f},
       std::nullopt,
       "settled pitch",
       Verdict::Start,
       30.35f},
      {"two readings fall with their power",
       {30.75f, 30.55f},
       {0.016f, 0.008f},
       std::nullopt,
       "short run",
       Verdict::Start,
       30.65f},
      {"two readings", {35.0f, 35.1f}, {}, std::nullopt, "short run", Verdict::Start, 35.05f},
      // Under B0, the lowest bass string, no term starts a note on fewer than the sure count.
      {"two readings of B0", {23.0f, 23.1f}, {}, std::nullopt, "short run", Verdict::Start, 23.05f},
      {"two readings under B0", {22.2f, 22.3f}, {}, std::nullopt, "nothing usable", Verdict::Unprocessed, 0.0f},
      {"a new pluck, strays between",
       {30.0f, 24.3f, 30.2f, 25.4f, 30.1f},
       {},
       36.0f,
       "new pluck's agreement",
       Verdict::Start,
       30.1f},
      {"a new pluck, its attack wobbling by a semitone",
       {37.3f, 36.2f, 37.3f, 36.2f, 37.4f},
       {},
       30.0f,
       "new pluck's agreement",
       Verdict::Start,
       37.3f},
      // Two readings agreeing on a pitch compete with the agreed note from 2 semitones off.
      {"a new pluck, two of its readings 1.8 semitones under the rest",
       {37.3f, 35.5f, 37.3f, 35.5f, 37.3f},
       {},
       30.0f,
       "new pluck's agreement",
       Verdict::Start,
       37.3f},
      {"a new pluck, two of its readings 2.2 semitones under the rest",
       {37.3f, 35.1f, 37.3f, 35.1f, 37.3f},
       {},
       30.0f,
       "nothing usable",
       Verdict::Unprocessed,
       0.0f},
      {"a new pluck, a body's resonance sounding on through it",
       {21.7f, 21.7f, 31.3f, 21.8f, 31.3f, 21.9f},
       {},
       36.0f,
       "nothing usable",
       Verdict::Unprocessed,
       0.0f},
      // An attack that wobbles between two pitches less than a semitone apart is one note;
      // two pitches a semitone or more apart, read as often, are two notes and neither wins.
      {"a new pluck, its readings split by 0.9 semitone",
       {30.0f, 30.9f, 30.0f, 30.9f, 30.0f, 30.9f},
       {},
       36.0f,
       "new pluck's agreement",
       Verdict::Start,
       30.9f},
      {"a new pluck, its readings split by 1.1 semitones",
       {30.0f, 31.1f, 30.0f, 31.1f, 30.0f, 31.1f},
       {},
       36.0f,
       "nothing usable",
       Verdict::Unprocessed,
       0.0f},
      {"a last reading moved away from a run",
       {29.2f, 29.3f, 28.5f},
       {},
       std::nullopt,
       "run before the last reading",
       Verdict::Start,
       29.25f},
      // A short run still decides while the reading that left it lies within a semitone of
      // it (its pitch still settling); further off, that reading names another note.
      {"a last reading 0.9 semitone off a short run",
       {29.2f, 29.3f, 28.35f},
       {},
       std::nullopt,
       "run before the last reading",
       Verdict::Start,
       29.25f},
      {"a last reading 1.1 semitones off a short run",
       {29.2f, 29.3f, 28.15f},
       {},
       std::nullopt,
       "nothing usable",
       Verdict::Unprocessed,
       0.0f},
      {"the playing note rings on",
       {36.0f, 29.0f, 36.2f, 31.5f},
       {},
       36.0f,
       "playing note rings on",
       Verdict::CarryOn,
       0.0f},
      // A reading within 0.7 semitone of the playing note, in some octave, names it; one
      // further off names another note.
      {"a new pluck, its readings 0.65 semitone sharp of the playing note's octaves",
       {36.65f, 24.65f, 36.65f, 31.5f},
       {},
       36.0f,
       "playing note rings on",
       Verdict::CarryOn,
       0.0f},
      {"a new pluck, its readings 0.8 semitone sharp of the playing note's octaves",
       {36.8f, 24.8f, 36.8f, 31.5f},
       {},
       36.0f,
       "nothing usable",
       Verdict::Unprocessed,
       0.0f},
      {"strays after a rest",
       {30.0f, 24.3f, 30.2f, 25.4f, 30.1f},
       {},
       std::nullopt,
       "nothing usable",
       Verdict::Unprocessed,
       0.0f},
      {"no readings", {}, {}, std::nullopt, "nothing usable", Verdict::Unprocessed, 0.0f},
  };
  std::set<std::string> decided;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Awaiting p = onset_read(c.notes, c.powers, c.held);
    const Decision d = vote_at_deadline(p, kRate);
    ASSERT_NE(d.term, nullptr);
    EXPECT_STREQ(d.term->name, c.term);
    EXPECT_EQ(d.proposal.verdict, c.verdict);
    if (c.verdict == Verdict::Start) {
      EXPECT_NEAR(d.proposal.note, c.note, 1e-3f);
      EXPECT_GT(d.proposal.period, 0.0f);
    }
    // The same readings before the deadline wait for more, unless a run already decides.
    const Decision early = decide_onset(p, Timing::Early, true, kRate);
    EXPECT_EQ(early.term, nullptr);
    decided.insert(d.term->name);
  }
  // Every term of the table has its row.
  for (const EvidenceTerm& term : kDeadlineTerms) EXPECT_TRUE(decided.count(term.name)) << term.name;
}

TEST(DeadlineVote, EachTermOutweighsAllLighterOnesTogether) {
  uint32_t lighter = 0;
  for (auto it = kDeadlineTerms.rbegin(); it != kDeadlineTerms.rend(); ++it) {
    SCOPED_TRACE(it->name);
    EXPECT_GT(it->weight, lighter);
    EXPECT_GT(std::string(it->reason).size(), 20u);
    lighter += it->weight;
  }
}

TEST(DeadlineVote, TheReadingsARunNeedsFallAsTheDeadlineNears) {
  constexpr DeadlineVoteConfig c = kTrackerConfig.deadline_vote;
  const struct {
    Timing when;
    bool held;
    uint32_t needed;
  } cases[] = {
      {Timing::Early, true, c.sure_readings},      {Timing::Early, false, c.sure_readings},
      {Timing::Due, true, c.first_readings},       {Timing::Due, false, c.sure_readings},
      {Timing::Deadline, false, c.first_readings}, {Timing::Late, false, c.first_readings},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.when));
    EXPECT_EQ(readings_needed(k.when, k.held), k.needed);
  }
  // Timing of a reading: the onset found at 10000, its note beginning at 7600; 240-sample
  // hops, 3888 samples of lookahead.
  Awaiting p;
  p.onset_at = 7600;
  p.found_at = 10000;
  EXPECT_EQ(timing_of(p, 7600 + 3888 - 240, 240, 3888), Timing::Early);
  EXPECT_EQ(timing_of(p, 7600 + 3888 - 239, 240, 3888), Timing::Due);
  EXPECT_EQ(timing_of(p, 10000 + 3888 - 239, 240, 3888), Timing::Deadline);
  p.late = true;
  EXPECT_EQ(timing_of(p, 0, 240, 3888), Timing::Late);
}

TEST(DeadlineVote, ARunLongEnoughStartsBeforeTheDeadlineAndOnlyAReadingOfTheNoteCounts) {
  const Awaiting p = onset_read({40.0f, 40.05f, 40.02f, 40.0f, 40.0f, 40.0f}, {}, std::nullopt);
  const Decision d = decide_onset(p, Timing::Early, true, kRate);
  EXPECT_EQ(d.proposal.verdict, Verdict::Start);
  EXPECT_NEAR(d.proposal.note, 40.0117f, 1e-3f);
  EXPECT_EQ(d.term, nullptr);  // the run decided, not the vote
  EXPECT_EQ(decide_onset(p, Timing::Early, false, kRate).proposal.verdict, Verdict::Wait);
  EXPECT_EQ(decide_onset(onset_read({40.0f, 40.0f}, {}, std::nullopt), Timing::Due, true, kRate).proposal.verdict,
            Verdict::Wait);
}
