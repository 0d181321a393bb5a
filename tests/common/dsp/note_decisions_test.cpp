#include "common/dsp/tracker/note_decisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/tracker_config.h"
#include "common/dsp/tracker/window_analysis.h"
#include "recording_voice.h"

using namespace common::dsp;
using namespace common::dsp::tracker;
using test::VoiceCommand;

namespace {

constexpr FollowerConfig kConfig = kTrackerConfig.follower;

// The Audio source: readings of the newest audio at 48 kHz (5 ms hops of 240 samples,
// lookahead 3888 samples), decisions planned for when that audio reaches the output. The
// fixture moves the clock sample by sample and carries out due commands as the tracker does.
class AudioPlan : public testing::Test {
 protected:
  void SetUp() override { configure(false, false); }
  void configure(bool bends, bool glide_on) {
    s.configure({-42.0f, {bends, Scale::Free, 29}, Source::Audio, glide_on});
  }
  // A fresh tracker state and an empty log, for each case of a table.
  void restart(bool bends = false, bool glide_on = false) {
    s = PitchTracker::State(48000.0f);
    v.log.clear();
    configure(bends, glide_on);
  }
  // The voice's one start, wherever the log holds it.
  const VoiceCommand& only_start() const { return v.log[0].kind == VoiceCommand::Start ? v.log[0] : v.log.back(); }
  uint64_t delay() const { return s.timing.window_delay; }
  void advance(uint64_t samples) {
    for (uint64_t i = 0; i < samples; ++i) {
      s.tick();
      v.now = s.clock;
      dispatch_due(s, v);
    }
  }
  void hop(const Reading& r) {
    advance(240);
    apply_reading(s, r);
    dispatch_due(s, v);
  }
  // A reading of `n` covering `span` input samples (1900: about 40 ms).
  static Reading pitched(float n, float peak = 0.1f, uint64_t span = 1900) {
    Reading r;
    r.kind = ReadingKind::Pitched;
    r.note = n;
    r.period = 3000.0f / note_to_hz(n);
    r.span = span;
    r.hop_peak = peak;
    return r;
  }
  // Pitched readings of `notes`, each with its power where `powers` gives one.
  static std::vector<Reading> readings(const std::vector<float>& notes, const std::vector<float>& powers = {}) {
    std::vector<Reading> rs;
    for (size_t i = 0; i < notes.size(); ++i) {
      rs.push_back(pitched(notes[i]));
      if (i < powers.size()) rs.back().power = powers[i];
    }
    return rs;
  }
  static Reading unsure() {
    Reading r;
    r.kind = ReadingKind::Unsure;
    r.hop_peak = 0.1f;
    return r;
  }
  static Reading quiet() { return Reading{}; }
  // The phase's data; the test fails where the phase is another.
  Awaiting& awaiting() {
    EXPECT_EQ(s.plan.phase(), Phase::Awaiting);
    static Awaiting none;
    return s.plan.awaiting() != nullptr ? *s.plan.awaiting() : none;
  }
  const Playing& playing() {
    EXPECT_EQ(s.plan.phase(), Phase::Playing);
    static const Playing none;
    return s.plan.playing() != nullptr ? *s.plan.playing() : none;
  }
  // A new pluck's onset waits while the note before plays on.
  bool awaiting_pluck() const { return s.plan.awaiting() != nullptr && s.plan.awaiting()->held.has_value(); }
  uint64_t onset() {
    plan_gate_event(s, EventKind::Onset, s.clock);
    return s.clock;
  }
  // An onset read as `n` until its start has reached the voice; the log is then cleared.
  void track(float n) {
    onset();
    for (int i = 0; i < 18; ++i) hop(pitched(n));
    ASSERT_TRUE(s.out.active);
    v.log.clear();
  }
  // An onset into `at`: after a rest, or (`pluck`) a new pluck found while `playing` sounds.
  void fresh_onset(bool pluck, float playing, uint64_t& at) {
    if (!pluck) {
      at = onset();
      return;
    }
    track(playing);
    for (int i = 0; i < 10; ++i) hop(unsure());
    Reading rise = unsure();
    rise.hop_peak = 0.5f;
    hop(rise);
    ASSERT_TRUE(awaiting_pluck());
    at = awaiting().onset_at;
  }
  // A fresh onset read unsure, then read as `rs`, the last on the hop before the onset
  // reaches the output: the note of its one start, which must come at the onset.
  float start_at_deadline(const std::vector<Reading>& rs) {
    restart();
    const uint64_t at = onset();
    for (size_t i = 0; i + rs.size() < 16; ++i) hop(unsure());
    for (const Reading& r : rs) hop(r);
    advance(240);
    EXPECT_EQ(v.count(VoiceCommand::Start), 1u);
    if (v.log.empty()) return -1.0f;
    EXPECT_EQ(only_start().step, at + delay());
    return only_start().note;
  }
  // A table of attacks decided at the deadline: readings (with powers where given) and the
  // note their start takes.
  struct DeadlineCase {
    const char* name;
    std::vector<float> notes, powers;
    float expected;
  };
  void expect_starts(const std::vector<DeadlineCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_NEAR(start_at_deadline(readings(c.notes, c.powers)), c.expected, 1e-3f);
    }
  }
  // The front end's window holds `at(j)` as its j-th sample back from the newest, and the
  // reader has read it, as a hop does. (Otherwise the fixture's window holds silence.)
  void load_window(const std::function<float(size_t)>& at) {
    const size_t n = s.front.ring().size();
    for (size_t i = 0; i < n; ++i)
      for (uint32_t d = 0; d < s.timing.decimation; ++d) s.front.store(at(n - 1 - i));
    read_newest(s);
  }
  // The window a change is confirmed on, the clock then at `confirmed`: `note` from the input
  // time `from` on, `before` earlier.
  void window_change(uint64_t from, uint64_t confirmed, float before, float note) {
    const uint64_t c = (confirmed - from) / s.timing.decimation;
    load_window([c, before, note](size_t j) {
      const float period = 3000.0f / note_to_hz(j < c ? note : before);
      return 0.3f * std::sin(6.2831853f * static_cast<float>(j) / period);
    });
  }
  // Readings of `n` until every planned command is carried out.
  void settle(float n) {
    for (int i = 0; i < 18; ++i) hop(pitched(n));
  }

  PitchTracker::State s{48000.0f};
  test::RecordingVoice v;
};

}  // namespace

TEST_F(AudioPlan, AnOnsetStartsItsNoteExactlyWhenItReachesTheOutput) {
  advance(1000);
  const uint64_t at = onset();
  for (int i = 0; i < 18; ++i) hop(pitched(33.0f));
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].kind, VoiceCommand::Start);
  EXPECT_EQ(v.log[0].step, at + delay());
  EXPECT_NEAR(v.log[0].note, 33.0f, 1e-5f);
  EXPECT_FALSE(v.log[0].legato);
  EXPECT_TRUE(s.out.active && s.out.confident && !s.out.unsure);
}

TEST_F(AudioPlan, AFirstReadingIsCheckedAgainstTheReadingsThatFollow) {
  // An octave-low or mixed first reading, then the note: the note starts at the onset, and
  // nothing else ever plays.
  for (float first : {21.0f, 27.4f}) {
    SCOPED_TRACE(first);
    restart();
    const uint64_t at = onset();
    for (int i = 0; i < 8; ++i) hop(unsure());  // the attack, and readings reaching before it
    hop(pitched(first));
    for (int i = 0; i < 9; ++i) hop(pitched(33.0f));
    ASSERT_EQ(v.log.size(), 1u);
    EXPECT_EQ(v.log[0].step, at + delay());
    EXPECT_NEAR(v.log[0].note, 33.0f, 1e-5f);
  }
}

TEST_F(AudioPlan, AnAttackWhosePitchWobblesFromHopToHopStillFormsOneRun) {
  // An acoustic bass's attack wobbles around its note by up to a third of a semitone from hop
  // to hop: its readings still form a run, and the note starts at the onset. Readings that
  // jump further between hops are windows holding two notes and form none.
  const struct {
    const char* name;
    float step;
    bool on_time;
  } cases[] = {{"wobbling by 0.28", 0.28f, true}, {"jumping by 0.4", 0.4f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    const uint64_t at = onset();
    for (int i = 0; i < 8; ++i) hop(unsure());
    for (int i = 0; i < 9; ++i) hop(pitched(33.0f + (i % 2 ? 0.5f : -0.5f) * c.step));
    if (c.on_time) {
      ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
      EXPECT_EQ(only_start().step, at + delay());
      EXPECT_NEAR(only_start().note, 33.0f, 0.15f);
    } else {
      EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
    }
  }
}

TEST_F(AudioPlan, LaterReadingsRefineTheStartUntilItIsDue) {
  // A plucked string starts sharp and settles: the start takes the later readings' note, not
  // the middle of the readings that glided steadily down to it.
  const uint64_t at = onset();
  for (int i = 0; i < 8; ++i) hop(unsure());
  for (float m : {32.9f, 32.8f, 32.7f, 32.6f, 32.5f, 32.3f, 32.2f, 32.1f, 32.05f, 32.0f}) hop(pitched(m));
  ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
  EXPECT_EQ(v.log[0].step, at + delay());
  EXPECT_LT(v.log[0].note, 32.4f);  // rounds to the played key
}

TEST_F(AudioPlan, AStartDecidedOnASharpAttackIsRetunedWhileTheNoteIsYoung) {
  // A slapped string still sharp when the start is due, settling 0.6 lower (the same note to
  // the tracker): the settled pitch is planned within a few readings, where the slow
  // follower would take nine.
  onset();
  for (int i = 0; i < 8; ++i) hop(unsure());
  for (int i = 0; i < 9; ++i) hop(pitched(32.8f));
  ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
  int readings = 0;
  while (readings < 20 && !(s.schedule.size() > 0 && s.schedule.last().note < 32.35f)) {
    hop(pitched(32.2f));
    ++readings;
  }
  EXPECT_LE(readings, 5);
  settle(32.2f);
  EXPECT_EQ(v.count(VoiceCommand::Start), 1u);
  EXPECT_LT(v.log.back().note, 32.35f);  // the voice's Snap moves it to 32 from here
}

TEST_F(AudioPlan, WithSnapAPitchThatSettlesClearlyInTheNextSemitoneMovesTheVoiceThere) {
  // A string tuned a little flat: the start is decided on 26.3 (the voice keeps 26), a first
  // retune falls just short of the voice's snap boundary, and the pitch then settles 0.2
  // under 27, less than a retune step beyond that retune. The voice moves to 27; vibrato
  // around the halfway point leaves it where it is.
  const struct {
    const char* name;
    std::vector<float> cycle;  // readings after the first retune, repeated
    float expected;            // the semitone the voice keeps
    uint32_t moves;            // times it changes semitone
  } cases[] = {
      {"settles at 26.8", {26.8f}, 27.0f, 1},
      {"vibrato around 26.5", {26.2f, 26.35f, 26.5f, 26.65f, 26.8f, 26.65f, 26.5f, 26.35f}, 26.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    TrackerSettings snap = s.settings;
    snap.snap = true;
    s.configure(snap);
    track(26.3f);
    for (int i = 0; i < 12; ++i) hop(pitched(26.6f));
    for (int i = 0; i < 60; ++i) hop(pitched(c.cycle[static_cast<size_t>(i) % c.cycle.size()]));
    advance(240);
    float semitone = 26.0f;  // the voice's, as its Snap keeps it
    uint32_t moves = 0;
    for (const auto& command : v.log) {
      if (command.kind != VoiceCommand::Bend) continue;
      const float next = common::dsp::snapped_bend(semitone, command.note);
      moves += next != semitone ? 1 : 0;
      semitone = next;
    }
    EXPECT_EQ(semitone, c.expected);
    EXPECT_EQ(moves, c.moves);
  }
}

TEST_F(AudioPlan, AnOnsetWithoutUsablePitchFallsBackAndStartsOnceReadingsAgree) {
  const uint64_t at = onset();
  for (int i = 0; i < 20; ++i) hop(unsure());
  // At the onset's output time: no guess, the engine plays the unprocessed sub.
  EXPECT_TRUE(v.log.empty());
  EXPECT_TRUE(s.out.active && s.out.unsure && !s.out.confident);
  advance(0);
  EXPECT_GE(s.clock, at + delay());
  // No timeout: unsure and quiet readings keep it so.
  for (int i = 0; i < 100; ++i) hop(i % 2 ? unsure() : quiet());
  EXPECT_TRUE(v.log.empty());
  EXPECT_TRUE(s.out.active && s.out.unsure);
  // Readings agree now: the note starts as soon as they reach the output (it is late).
  hop(pitched(40.0f));
  hop(pitched(40.0f));
  EXPECT_TRUE(v.log.empty());
  hop(pitched(40.0f));
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].note, 40.0f);
  EXPECT_EQ(v.log[0].step, s.clock);
  EXPECT_FALSE(v.log[0].legato);
  EXPECT_TRUE(s.out.active && s.out.confident && !s.out.unsure);
}

TEST_F(AudioPlan, AfterTheDeadlineReadingsWhoseHarmonicsGoUnheardStartNothing) {
  // A pluck's thump rings the body, whose resonance the plain window reads clearly while the
  // string's harmonics do not follow it; the string's own period comes later.
  onset();
  for (int i = 0; i < 20; ++i) hop(unsure());
  ASSERT_TRUE(s.out.unsure);
  Reading resonance = pitched(35.0f);
  resonance.harmonics_unheard = true;
  for (int i = 0; i < 6; ++i) hop(resonance);
  EXPECT_TRUE(v.log.empty());
  EXPECT_TRUE(s.out.active && s.out.unsure);
  for (int i = 0; i < 3; ++i) hop(pitched(24.0f));
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].note, 24.0f);
}

TEST_F(AudioPlan, TwoReadingsAtTheDeadlineStillStartTheNote) {
  const uint64_t at = onset();
  for (int i = 0; i < 14; ++i) hop(unsure());
  hop(pitched(35.0f));
  hop(pitched(35.1f));  // the last hop before the onset reaches the output
  advance(240);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].step, at + delay());
  EXPECT_NEAR(v.log[0].note, 35.05f, 1e-4f);
}

TEST_F(AudioPlan, BelowTheLowestBassStringOnlyTheSureCountStartsANote) {
  // Under B0, the lowest string of a five-string bass, an attack's few consistent readings are
  // more often a finger's or the body's thump than the note: at the deadline they start
  // nothing, and the unprocessed sub plays. The sure count still starts such a note.
  const struct {
    float note;
    int readings;  // consistent readings, the last on the hop before the onset reaches the output
    bool starts;
  } cases[] = {
      {23.0f, 2, true},  {23.0f, 3, true},  // B0
      {22.3f, 2, false}, {21.0f, 3, false}, {21.0f, 5, false}, {21.0f, 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.readings << " readings of " << c.note);
    restart();
    const uint64_t at = onset();
    for (int i = 0; i + c.readings < 16; ++i) hop(unsure());
    for (int i = 0; i < c.readings; ++i) hop(pitched(c.note));
    advance(240);
    ASSERT_EQ(v.count(VoiceCommand::Start), c.starts ? 1u : 0u);
    EXPECT_EQ(s.out.unsure, !c.starts);
    if (!c.starts) continue;
    EXPECT_EQ(only_start().step, at + delay());
    EXPECT_NEAR(only_start().note, c.note, 1e-4f);
  }
}

TEST_F(AudioPlan, AtTheDeadlineARunOfReadingsOutweighsALastReadingThatMovedAway) {
  // An attack whose pitch still moves when its start must be decided: two consistent readings,
  // then, on the deadline's hop, one that strays from them. The run decides the note, at the
  // onset; a new pluck does not leave the note before it playing.
  for (bool pluck : {false, true}) {
    SCOPED_TRACE(pluck ? "new pluck while a note plays" : "onset");
    restart();
    uint64_t at = 0;
    ASSERT_NO_FATAL_FAILURE(fresh_onset(pluck, 40.0f, at));
    for (int i = 0; i < 13; ++i) hop(unsure());
    hop(pitched(29.2f));
    hop(pitched(29.3f));
    hop(pitched(28.5f));  // the last hop before the onset reaches the output
    advance(240);
    ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
    const VoiceCommand& start = only_start();
    EXPECT_EQ(start.step, at + delay());
    EXPECT_NEAR(start.note, 29.25f, 1e-4f);
    EXPECT_TRUE(s.out.active && s.out.confident && !s.out.unsure);
  }
}

TEST_F(AudioPlan, AtTheDeadlineALastReadingOfAnotherNoteNeitherDecidesNorIsOutweighedByTwo) {
  // An attack read as one note until, on the deadline's hop, a reading names another (an
  // acoustic bass's body partial giving way to the note, or the other way round). A run of
  // three or more decides the note, and the lone reading does not drag a fit of the settling
  // pitch to itself; against a run of only two it is one reading against two, and the engine
  // plays the unprocessed sub until the readings agree.
  expect_starts({
      {"a long decaying run, then another note",
       {38.0f, 38.0f, 38.0f, 38.0f, 35.3f},
       {0.016f, 0.008f, 0.004f, 0.002f, 0.001f},
       38.0f},
      {"a run of three, then another note", {28.0f, 28.0f, 28.0f, 33.1f}, {}, 28.0f},
  });
  restart();
  const uint64_t at = onset();
  for (int i = 0; i < 13; ++i) hop(unsure());
  for (float m : {28.0f, 28.0f, 33.1f}) hop(pitched(m));
  advance(240);
  EXPECT_GE(s.clock, at + delay());
  EXPECT_TRUE(v.log.empty());
  EXPECT_TRUE(s.out.active && s.out.unsure && !s.out.confident);
  hop(pitched(33.1f));
  EXPECT_TRUE(v.log.empty());
  hop(pitched(33.1f));  // the third reading of 33.1
  ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
  EXPECT_NEAR(v.log[0].note, 33.1f, 1e-4f);
  EXPECT_EQ(v.log[0].step, s.clock);  // late: as soon as the readings agree
}

TEST_F(AudioPlan, ANewPluckWhoseReadingsStraysBrokeIntoShortRunsStartsTheNoteMostOfThemAgreeOn) {
  // An acoustic bass's body thump reads between the note's readings, so that no run of them
  // forms before the deadline. For a new pluck while a note plays, the note most readings
  // agree on starts at the onset rather than the old note playing on; readings split evenly
  // between two notes decide nothing, and after a rest the unprocessed sub plays instead.
  struct Case {
    const char* name;
    bool pluck;
    std::vector<float> notes;
    float expected;  // the started note; 0 = no start at the onset
  };
  const std::vector<Case> cases = {
      {"a new pluck, strays between", true, {30.0f, 24.3f, 30.2f, 25.4f, 30.1f}, 30.1f},
      {"a new pluck, evenly split", true, {30.0f, 24.3f, 30.2f, 24.4f, 30.1f, 24.5f}, 0.0f},
      {"after a rest", false, {30.0f, 24.3f, 30.2f, 25.4f, 30.1f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    uint64_t at = 0;
    ASSERT_NO_FATAL_FAILURE(fresh_onset(c.pluck, 36.0f, at));
    for (size_t i = 0; i + c.notes.size() < 16; ++i) hop(unsure());
    for (float n : c.notes) hop(pitched(n));  // the last on the hop before the onset is due
    advance(240);
    if (c.expected > 0.0f) {
      ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
      EXPECT_EQ(only_start().step, at + delay());
      EXPECT_NEAR(only_start().note, c.expected, 1e-4f);
    } else {
      EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
      EXPECT_TRUE(c.pluck ? s.out.note == 36.0f : s.out.unsure);
    }
  }
}

TEST_F(AudioPlan, ANewPluckOfAnotherNoteNotYetClearPlaysTheUnprocessedSubNotTheNoteBefore) {
  // A slap's new pluck while 36 plays, undecided at its deadline. Where most of its readings,
  // and at least two, name other notes (a falling thump, then harmonics), the note before has
  // ended: the unprocessed sub plays from the onset until the new note's readings agree. Where
  // the readings still name the playing note in some octave, or are too few to say, it
  // carries on.
  struct Case {
    const char* name;
    std::vector<float> notes;
    bool carries_on;
  };
  const std::vector<Case> cases = {
      {"thump and harmonics of another note", {27.3f, 24.8f, 21.8f, 51.3f, 52.1f, 39.6f}, false},
      {"two readings of other notes", {29.0f, 31.5f}, false},
      {"the playing note rings on", {36.0f, 29.0f, 36.2f, 31.5f}, true},
      {"the playing note an octave low", {24.1f, 30.0f, 24.3f, 28.2f}, true},
      {"one reading", {29.0f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    uint64_t at = 0;
    ASSERT_NO_FATAL_FAILURE(fresh_onset(true, 36.0f, at));
    for (size_t i = 0; i + c.notes.size() < 16; ++i) hop(unsure());
    for (float n : c.notes) hop(pitched(n));  // the last on the hop before the onset is due
    advance(240);
    EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
    EXPECT_EQ(s.out.unsure, !c.carries_on);
    EXPECT_EQ(s.out.note, 36.0f);
    if (c.carries_on) continue;
    for (int i = 0; i < 3; ++i) hop(pitched(39.2f));
    ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
    EXPECT_NEAR(only_start().note, 39.2f, 1e-4f);
    EXPECT_EQ(only_start().step, s.clock);  // late: as soon as the readings agree
  }
}

TEST_F(AudioPlan, ReadingsWhoseHarmonicsGoUnheardChangeNoNoteCarriedOnThroughANewPluck) {
  // A new pluck carried the playing note on at its deadline; the body's resonance it rang,
  // read clearly by the plain window while the string's harmonics do not follow it, is no
  // change of note. Once the note has read as itself again, or while a note plays on with no
  // new pluck, the same readings change it: a layer or a synth whose harmonics the tilt hears
  // no better moves to its next note.
  const struct {
    const char* name;
    bool pluck, read_again, changes;
  } cases[] = {
      {"carried on through a new pluck", true, false, false},
      {"carried on, then read as itself", true, true, true},
      {"no new pluck", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    uint64_t at = 0;
    if (c.pluck) {
      ASSERT_NO_FATAL_FAILURE(fresh_onset(true, 36.0f, at));
      for (int i = 0; i < 12; ++i) hop(unsure());
      for (float n : {36.0f, 29.0f, 36.2f, 31.5f}) hop(pitched(n));
      advance(240);
      ASSERT_EQ(v.count(VoiceCommand::Start), 0u);
      ASSERT_FALSE(s.out.unsure);
      if (c.read_again) hop(pitched(36.0f));
    } else {
      ASSERT_NO_FATAL_FAILURE(track(36.0f));
    }
    Reading resonance = pitched(40.0f);
    resonance.harmonics_unheard = true;
    for (int i = 0; i < 8; ++i) hop(resonance);
    for (int i = 0; i < 18; ++i) hop(unsure());  // until what the readings planned is due
    if (c.changes) {
      ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
      EXPECT_NEAR(only_start().note, 40.0f, 1e-4f);
      continue;
    }
    EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
    EXPECT_EQ(s.out.note, 36.0f);
    settle(40.0f);  // the string's own period
    ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
    EXPECT_NEAR(only_start().note, 40.0f, 1e-4f);
  }
}

TEST_F(AudioPlan, AStartIsDecidedWhereAStruckStringsPitchSettlesAsItsSwingDecays) {
  // A string struck hard is sharp by an amount that grows with the square of its swing: the
  // readings fall with their power toward the note, still above it at the deadline. The start
  // takes the note they fall toward, bounded to 0.25 below the lowest reading. Readings that
  // rise while the power falls (a note starting flat) follow no such law and decide by their
  // mean, as before; so do readings taken while the swing still builds up (a slide into the
  // note), which would otherwise pull the fit far below the note.
  expect_starts({
      {"falling with the power", {30.75f, 30.55f, 30.45f, 30.40f}, {0.016f, 0.008f, 0.004f, 0.002f}, 30.35f},
      {"falling while the power falls by a third",
       {30.85f, 30.72f, 30.62f, 30.55f},
       {0.0016f, 0.0014f, 0.0012f, 0.0010f},
       30.30f},
      {"rising", {29.60f, 29.70f, 29.80f, 29.85f}, {0.016f, 0.008f, 0.004f, 0.002f}, 29.7375f},
      {"rising while the swing builds up",
       {29.60f, 29.75f, 29.90f, 30.0f, 30.0f, 30.0f},
       {0.001f, 0.002f, 0.004f, 0.008f, 0.006f, 0.004f},
       29.875f},
  });
}

TEST_F(AudioPlan, AnAttackWhosePitchDipsBeforeItSettlesStartsOnTheMiddleOfItsReadings) {
  // An upright bass's attack reads sharp, dips and rises again: at the deadline the last run
  // (two or three readings near 40.4) is the dip. The start takes the middle of the readings
  // since the onset (the key of 41) instead; readings that agree throughout keep their mean.
  // A string struck hard reads far sharp (here up to two semitones) while it falls into its
  // note: those readings are no side of a dip, and the middle leaves them out.
  expect_starts({
      {"dipping", {41.2f, 41.4f, 41.19f, 40.83f, 40.44f, 40.42f}, {}, 41.01f},
      {"dipping for three readings", {41.2f, 41.4f, 41.19f, 40.83f, 40.44f, 40.42f, 40.40f}, {}, 40.83f},
      {"steady", {40.9f, 41.0f, 41.1f, 41.0f, 40.9f, 41.0f}, {}, 40.9833f},
      {"falling from far sharp",
       {32.91f, 32.77f, 32.65f, 32.46f, 31.89f, 31.85f, 30.99f, 30.88f, 31.00f, 31.05f, 31.04f},
       {},
       31.045f},
  });
}

TEST_F(AudioPlan, AnOnsetsReadingInOctaveDoubtTakesTheOctaveBelowItsReadingsAlreadyNamed) {
  // A slap's attack reads its note, then its second harmonic with the octave in doubt: the
  // note's own readings settle the doubt. A single reading an octave under (a body's thump)
  // does not.
  const struct {
    const char* name;
    std::vector<float> notes;
    size_t first_in_doubt;
    float expected;
  } cases[] = {
      {"two readings of the octave below", {39.2f, 39.3f, 51.2f, 51.3f, 51.25f}, 2, 39.25f},
      {"one reading of the octave below", {20.6f, 32.6f, 32.65f, 32.6f}, 1, 32.6167f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rs = readings(c.notes);
    // Taken an octave above the detector's period: the octave below is possible too.
    for (size_t i = c.first_in_doubt; i < rs.size(); ++i) rs[i].pick = Multiple::Half;
    EXPECT_NEAR(start_at_deadline(rs), c.expected, 1e-3f);
  }
}

TEST_F(AudioPlan, AChangeIsConfirmedByItsCountOfConsistentReadings) {
  const struct {
    const char* name;
    float from, delta;
    bool bends;
    uint32_t required;
  } cases[] = {
      {"fifth up", 33, 7, false, kConfig.change_readings},
      {"fifth down", 40, -7, false, kConfig.change_readings},
      {"semitone up", 33, 1, false, kConfig.change_readings},
      {"tritone up: no octave jump", 33, 6, false, kConfig.change_readings},
      {"octave up", 33, 12, false, kConfig.harmonic_jump_readings},
      {"11.5 down counts as an octave", 45, -11.5f, false, kConfig.harmonic_jump_readings},
      {"11.35 down still counts as an octave", 45, -11.35f, false, kConfig.harmonic_jump_readings},
      {"11.15 down is another note", 45, -11.15f, false, kConfig.change_readings},
      {"a twelfth down: the third taken for the note", 45, -19.0f, false, kConfig.harmonic_jump_readings},
      {"a twelfth up", 28, 19.0f, false, kConfig.harmonic_jump_readings},
      {"18.2 up is another note", 28, 18.2f, false, kConfig.change_readings},
      {"Follow bends: two readings", 33, 5, true, kConfig.bend_readings},
  };
  const float jitter[] = {0.0f, 0.1f, -0.1f, 0.05f, -0.05f, 0.0f};
  for (bool glide : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (glide ? ", glide" : ""));
      restart(c.bends, glide);
      track(c.from);
      for (uint32_t i = 1; i <= c.required; ++i) {
        hop(pitched(c.from + c.delta + jitter[i % 6]));
        if (i < c.required) {
          ASSERT_EQ(playing().note, c.from) << "reading " << i;
        }
      }
      EXPECT_NEAR(playing().note, c.from + c.delta, 0.1f);
      settle(c.from + c.delta);
      ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
      const VoiceCommand& start = only_start();
      EXPECT_NEAR(start.note, c.from + c.delta, 0.1f);
      EXPECT_EQ(start.legato, glide);
      EXPECT_TRUE(s.out.confident);
    }
  }
}

TEST_F(AudioPlan, AChangeStartsWhereTheWindowSplitsEvenBeforeItsFirstCleanReading) {
  // The new note's first readings were too rough to join a run, so its first clean reading
  // came late; the window the change is confirmed on holds the new note for its newest 60 ms
  // and the old one before that. The start lands where the window splits (or older by at
  // most the quarter period the old note's fit compares), before the first clean reading's
  // span; where the split lies later than the first clean reading, it starts there.
  for (bool rough : {true, false}) {
    SCOPED_TRACE(rough ? "rough attack" : "split after the first clean reading");
    restart();
    track(33.0f);
    for (int i = 0; i < 6; ++i) hop(rough ? pitched(i % 2 ? 41.5f : 38.5f) : pitched(33.0f));
    const uint64_t first = s.clock + 240;
    const uint64_t confirmed = first + uint64_t{kConfig.change_readings - 1} * 240;
    const uint64_t from = rough ? confirmed - 2880 : first + 480;
    window_change(from, confirmed, 33.0f, 40.0f);
    settle(40.0f);
    ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
    const uint64_t at = only_start().step - delay();
    if (rough) {
      const double quarter = s.timing.analysis_rate / note_to_hz(33.0f) / 4.0;
      EXPECT_LT(at, first - pitched(40.0f).span);
      EXPECT_LE(static_cast<double>(at), static_cast<double>(from) + 3.0 * s.timing.decimation);
      EXPECT_GE(static_cast<double>(at), static_cast<double>(from) - (quarter + 3.0) * s.timing.decimation);
    } else {
      EXPECT_EQ(at, first);
    }
  }
}

TEST_F(AudioPlan, AChangeTheHistoryCannotTraceToTheOldNoteBeginsByTheFirstReadingAfterIt) {
  // A held 33 stops reading clean; mixed windows and a rough attack keep 40's readings from
  // agreeing for 70 ms. When the change is confirmed, 40 alone fills the newest 20 ms before
  // its first agreeing reading, and a mix of both all of the history before, so no stretch
  // of 33 alone lies behind the change. The change began by the first reading after 33's
  // last (anywhere in the mix, which holds the new note), not where 40 alone begins. Where
  // the old note stopped in a silent stretch first, the change begins where the silence
  // ends, whether or not 33 alone lies before the silence: silence repeats at any period,
  // but a note does not begin inside it.
  const struct {
    const char* name;
    uint64_t silence;
    bool old_note_before;
  } cases[] = {{"rough change", 0, false},
               {"old note ended in silence", 480, false},
               {"old note alone before the silence", 480, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    track(33.0f);
    const uint64_t left = s.clock + 240;  // the first reading that is not 33
    const int rough = 6;
    const uint64_t first = left + uint64_t{4 + rough} * 240;  // the first of 40's run
    const uint64_t confirmed = first + uint64_t{kConfig.change_readings - 1} * 240;
    const uint64_t silence = c.silence;
    const auto sine = [](size_t j, float n) { return 0.3f * std::sin(6.2831853f * j / (3000.0f / note_to_hz(n))); };
    const auto mix = [&sine](size_t j) { return 0.6f * sine(j, 40.0f) + 0.6f * sine(j, 33.0f); };
    load_window([&](size_t j) {
      const uint64_t at = confirmed - std::min<uint64_t>(confirmed, j * s.timing.decimation);
      return at >= first - 960      ? sine(j, 40.0f)
             : at >= left + silence ? mix(j)
             : at >= left           ? 0.0f
             : c.old_note_before    ? sine(j, 33.0f)
                                    : mix(j);
    });
    for (int i = 0; i < 4; ++i) hop(unsure());
    for (int i = 0; i < rough; ++i) hop(pitched(i % 2 ? 39.6f : 40.4f));
    settle(40.0f);
    ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
    const double at = static_cast<double>(only_start().step - delay());
    if (silence == 0)
      EXPECT_LE(at, static_cast<double>(left) + 2.0 * s.timing.decimation);
    else
      EXPECT_NEAR(at, static_cast<double>(left + silence), 2.0 * s.timing.decimation);
  }
}

TEST_F(AudioPlan, ASlideIntoANotePlaysTheNoteFromWhereTheSlideSetOff) {
  // A slide from 33 to 38 over 45 ms, then 38 held; readings span 25 ms. Read in order, the
  // new note starts where the pitch left 33 (the centre of its last reading near 33); the same
  // readings out of order are no slide, and the start keeps to the first clean reading of 38.
  // With Follow bends the slide is the bend the voice follows, and the start keeps there too.
  // (A step's readings move one way for about a span: that case is the end-to-end legato test.)
  // A slide may turn back by up to 0.15 semitone between readings.
  struct Case {
    const char* name;
    std::vector<float> between;
    bool bends;
    bool from_slide;
  };
  const Case cases[] = {
      {"slide", {34.0f, 34.5f, 35.0f, 35.5f, 36.0f, 36.5f, 37.0f}, false, true},
      {"same readings out of order", {36.5f, 34.0f, 37.0f, 35.0f, 35.5f, 34.5f, 36.0f}, false, false},
      {"slide followed as a bend", {34.0f, 34.5f, 35.0f, 35.5f, 36.0f, 36.5f, 37.0f}, true, false},
      {"slide turning back by 0.135", {34.0f, 34.5f, 35.0f, 34.865f, 35.5f, 36.0f, 36.5f, 37.0f}, false, true},
      {"slide turning back by 0.165", {34.0f, 34.5f, 35.0f, 34.835f, 35.5f, 36.0f, 36.5f, 37.0f}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = [](float n) { return pitched(n, 0.1f, 1200); };
    restart(c.bends);
    track(33.0f);
    hop(read(33.5f));
    const uint64_t left = s.clock - read(33.5f).span / 2;
    for (float n : c.between) hop(read(n));
    const uint64_t first = s.clock + 240;
    const uint32_t required = c.bends ? kConfig.bend_readings : kConfig.change_readings;
    window_change(first - read(38.0f).span / 2, first + uint64_t{required - 1} * 240, 33.0f, 38.0f);
    for (int i = 0; i < 18; ++i) hop(read(38.0f));
    ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
    const VoiceCommand& start = only_start();
    EXPECT_NEAR(start.note, 38.0f, 0.01f);
    if (c.from_slide)
      EXPECT_EQ(start.step, left + delay());
    else
      EXPECT_GE(start.step, first - read(38.0f).span + delay());
  }
}

TEST_F(AudioPlan, AnOctaveInDoubtTakesTheHeldNotesOctaveOnlyWhileItReadsClearly) {
  for (bool faded : {false, true}) {
    SCOPED_TRACE(faded ? "held note faded" : "held note reads clearly");
    restart();
    track(33.0f);
    if (faded)
      for (int i = 0; i < 6; ++i) hop(unsure());
    Reading up = pitched(45.0f);
    up.pick = Multiple::Half;  // taken an octave above its period: the octave below is possible
    for (uint32_t i = 0; i < kConfig.harmonic_jump_readings + 2; ++i) hop(up);
    EXPECT_EQ(playing().note, faded ? 45.0f : 33.0f);
  }
}

TEST_F(AudioPlan, ASemitoneStepAfterASlowDriftIsStillANoteChange) {
  // The slow follower retunes the playing note, but changes are measured from the accepted
  // note: a step to the next semitone confirms, so it plays with Snap to semitone on.
  track(33.0f);
  for (int i = 0; i < 30; ++i) hop(pitched(33.4f));
  EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
  EXPECT_GT(v.count(VoiceCommand::Bend), 0u);
  settle(34.0f);
  ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
  EXPECT_NEAR(s.out.note, 34.0f, 1e-4f);
}

TEST_F(AudioPlan, AChangeWhoseReadingsComeBackToTheKeyItLeftRetunesInsteadOfStartingAgain) {
  // A held 38 reads 37.2 long enough to confirm a change (an upright bass's pitch sagging, say),
  // then comes back: before the change reaches the output, its readings refine it back to the
  // key it left, and the old note carries on at its pitch instead of starting again (which
  // would restart its phase mid-note). Readings that stay on the new key still start it.
  const struct {
    const char* name;
    float after;
    bool starts;
  } cases[] = {{"back to 38", 37.8f, false}, {"stays on 37", 37.1f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    track(38.0f);
    const uint64_t first = s.clock + 240;
    window_change(first - 600, first + uint64_t{kConfig.change_readings - 1} * 240, 38.0f, 37.2f);
    for (uint32_t i = 0; i < kConfig.change_readings; ++i) hop(pitched(37.2f));
    ASSERT_NEAR(playing().note, 37.2f, 1e-4f);
    settle(c.after);
    EXPECT_EQ(v.count(VoiceCommand::Start), c.starts ? 1u : 0u);
    EXPECT_NEAR(s.out.note, c.starts ? 37.1f : 38.0f, 0.15f);
  }
}

TEST_F(AudioPlan, ReadingsAlternatingBetweenTwoNotesNeverConfirmAChange) {
  track(33.0f);
  for (int i = 0; i < 200; ++i) hop(pitched(i % 2 ? 40.0f : 33.0f));
  for (int i = 0; i < 200; ++i) hop(pitched(i % 3 ? 40.0f : 33.2f));
  EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
}

TEST_F(AudioPlan, AHeldNoteWithVibratoNeverFlapsBetweenNotes) {
  for (bool bends : {false, true}) {
    SCOPED_TRACE(bends);
    restart(bends);
    track(33.0f);
    // +-0.3 semitone at 5 Hz, and a slow bend of 0.6 over a second.
    for (int i = 0; i < 400; ++i) {
      const float t = static_cast<float>(i) * 0.005f;
      hop(pitched(33.0f + 0.3f * std::sin(6.2831853f * 5.0f * t) + 0.3f * std::fmin(t, 1.0f)));
    }
    EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
    EXPECT_TRUE(s.out.confident);
    if (bends) {
      EXPECT_GE(v.count(VoiceCommand::Bend), 380u);  // every hop whose audio reached the output
    } else {
      EXPECT_GT(v.count(VoiceCommand::Bend), 10u);
      EXPECT_LT(v.count(VoiceCommand::Bend), 200u);  // only when the follower moved 0.25
    }
    for (const auto& c : v.log) EXPECT_LT(std::fabs(c.note - 33.3f), 0.6f);
  }
}

TEST_F(AudioPlan, FollowBendsMovesThirtyPercentTowardEachReading) {
  configure(true, false);
  track(33.0f);
  hop(pitched(33.5f));
  hop(pitched(33.5f));
  settle(33.0f);
  std::vector<float> bends;
  for (const auto& c : v.log)
    if (c.kind == VoiceCommand::Bend && c.note != 33.0f) bends.push_back(c.note);
  ASSERT_GE(bends.size(), 2u);
  EXPECT_NEAR(bends[0], 33.15f, 1e-5f);
  EXPECT_NEAR(bends[1], 33.255f, 1e-5f);
  EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
}

TEST_F(AudioPlan, AQuietStretchReleasesWhereItBeginsAndTheNextSoundIsAnOnset) {
  track(33.0f);
  const uint64_t quiet_from = s.clock;  // the first quiet hop covers the 240 samples after it
  for (uint32_t i = 0; i < s.timing.quiet_hops; ++i) hop(quiet());
  EXPECT_EQ(s.plan.phase(), Phase::Released);
  for (int i = 0; i < 18; ++i) hop(quiet());
  ASSERT_EQ(v.count(VoiceCommand::Release), 1u);
  EXPECT_EQ(v.log[0].step, quiet_from + delay());
  EXPECT_FALSE(s.out.active);
  const uint64_t sound_at = s.clock;
  settle(36.0f);
  ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
  const VoiceCommand& start = v.log.back();
  EXPECT_EQ(start.note, 36.0f);
  EXPECT_FALSE(start.legato);
  // The newest hop of the first sounding reading begins the note (the window holds zeros
  // here, so the rise is placed at its newest sample).
  EXPECT_EQ(start.step, sound_at + 240 + delay());
}

TEST_F(AudioPlan, ARunOfUnsureReadingsClearsConfidentOnThe80th) {
  track(33.0f);
  for (int i = 1; i <= 80; ++i) {
    hop(unsure());
    if (i == 79) {
      EXPECT_TRUE(playing().confident);
    }
  }
  EXPECT_FALSE(playing().confident);  // 0.985^80 < 0.3
  for (int i = 0; i < 18; ++i) hop(unsure());
  EXPECT_FALSE(s.out.confident);  // carried out when the readings' audio reached the output
  EXPECT_TRUE(s.out.active);
}

TEST_F(AudioPlan, ANewPluckInsideTheGateRestartsTheNoteWhereItBegins) {
  track(33.0f);
  for (int i = 0; i < 10; ++i) hop(pitched(33.0f, 0.1f));
  const uint64_t pluck = s.clock + 240;  // the zero window puts the rise at the newest sample
  hop(pitched(33.0f, 0.3f));
  EXPECT_TRUE(awaiting_pluck());
  // A second rise within the gap is the same pluck.
  hop(pitched(33.0f, 0.9f));
  EXPECT_EQ(awaiting().onset_at, pluck);
  settle(33.0f);
  ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
  const VoiceCommand& start = v.log.back().kind == VoiceCommand::Start ? v.log.back() : v.log[0];
  EXPECT_EQ(start.step, pluck + delay());
  EXPECT_FALSE(start.legato);
}

TEST_F(AudioPlan, ASecondRiseSoonerThan40MsAfterAPluckIsThatPluck) {
  // Readings whose span reaches back only a hop, so that the pluck's note starts within 30 ms;
  // a second, steeper rise 35 ms after it is the same pluck, 45 ms after it another one.
  for (const auto& [hops, another] : {std::pair{7, false}, std::pair{9, true}}) {
    SCOPED_TRACE(hops);
    restart();
    const auto read = [](float peak) { return pitched(33.0f, peak, 240); };
    track(33.0f);
    for (int i = 0; i < 10; ++i) hop(read(0.1f));
    hop(read(0.3f));
    ASSERT_TRUE(awaiting_pluck());
    const uint64_t first = awaiting().onset_at;
    for (int i = 1; i < hops; ++i) hop(read(0.3f));
    ASSERT_EQ(s.plan.phase(), Phase::Playing);  // the pluck's note started
    hop(read(0.9f));
    EXPECT_EQ(awaiting_pluck(), another);
    if (another) {
      EXPECT_GT(awaiting().onset_at, first);
    }
  }
}

TEST_F(AudioPlan, ANewPluckLocatedBeforeWhereItWasFoundStartsOnTimeWhenItsReadingsHold) {
  // The pluck's first trace sounded some 40 ms before the rise it was found by, under the
  // note before's tail, and the window places its start there: the start reaches the output
  // a few readings after the rise. Readings that hold their pitch (the first count of them)
  // start it there; a run still moving, or whose power still falls fast (a string popped
  // hard, sharp and about to fall), is not trusted that early and waits for the sure count,
  // landing after the start.
  const struct {
    const char* name;
    std::vector<float> notes, powers;
    bool on_time;
  } cases[] = {
      {"readings hold", {40.0f, 40.05f, 40.02f, 40.0f, 40.0f, 40.0f}, {}, true},
      {"readings still fall", {40.45f, 40.3f, 40.15f, 40.05f, 40.0f, 40.0f}, {}, false},
      {"the swing still decays",
       {40.0f, 40.05f, 40.02f, 40.0f, 40.0f, 40.0f},
       {4e-3f, 3e-3f, 2.5e-3f, 2e-3f, 1.8e-3f, 1.6e-3f},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    track(45.0f);
    for (int i = 0; i < 10; ++i) hop(unsure());
    // The pluck is found in the newest hop; its first, quiet trace sounded under 45's tail
    // for 45 ms (135 window samples) before that hop.
    const auto sine = [](size_t j, float n) { return std::sin(6.2831853f * j / (3000.0f / note_to_hz(n))); };
    load_window([&](size_t j) {
      const float tail = 0.1f * sine(j, 45.0f);
      return j < 15 ? 0.5f * sine(j, 40.0f) : j < 150 ? tail + 0.1f * sine(j, 40.0f) : tail;
    });
    Reading rise = unsure();
    rise.hop_peak = 0.5f;
    hop(rise);
    ASSERT_TRUE(awaiting_pluck());
    // Located where that trace rose out of the tail: before where the pluck was found.
    ASSERT_LT(awaiting().onset_at + 1000, awaiting().found_at);
    const uint64_t start = awaiting().onset_at;
    for (int i = 0; i < 3; ++i) hop(unsure());  // readings reaching back before the rise
    for (const Reading& r : readings(c.notes, c.powers)) hop(r);
    settle(40.0f);
    ASSERT_EQ(v.count(VoiceCommand::Start), 1u);
    const VoiceCommand& played = only_start();
    if (c.on_time) {
      EXPECT_EQ(played.step, start + delay());
      EXPECT_NEAR(played.note, 40.02f, 0.01f);
    } else {
      EXPECT_GT(played.step, start + delay());
      EXPECT_LT(played.note, 40.2f);
      EXPECT_GT(played.note, 39.7f);
    }
  }
}

TEST_F(AudioPlan, AGateReleaseEndsTheNoteWhenItsAudioReachesTheOutput) {
  track(33.0f);
  const uint64_t at = s.clock;
  plan_gate_event(s, EventKind::Release, at);
  EXPECT_FALSE(plan_listening(s));
  advance(delay());
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].kind, VoiceCommand::Release);
  EXPECT_EQ(v.log[0].step, at + delay());
  EXPECT_FALSE(s.out.active || s.out.unsure || s.out.confident);
}
