#include "common/dsp/tracker/note_decisions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recording_voice.h"

using namespace common::dsp;
using test::VoiceCommand;

namespace {

// Hop counts at 48 kHz: confirm 8, octave down 16, octave up 40, quiet 4.
class NoteDecisions : public testing::Test {
 protected:
  void configure(Source source, bool bends, bool glide_on, uint8_t note = 29) {
    s.settings = {-42.0f, {bends, Scale::Free, note}, source, glide_on};
  }
  // Starts tracking `n` through an onset and forgets the commands so far.
  void track(float n) {
    apply_onset(s, WindowAnalysis::pitched(n), v);
    v.log.clear();
  }
  void hop(const WindowAnalysis& a) {
    ++v.now;
    apply_hop_rules(s, a, v);
  }
  void pitched(float m) { hop(WindowAnalysis::pitched(m)); }
  void event(EventKind kind, uint8_t note = 0) {
    ++v.now;
    apply_event(s, {0, kind, note}, v);
  }
  bool waiting() const { return !s.active && !s.unsure && s.onset_pending; }

  PitchTracker::State s{48000.0f};
  test::RecordingVoice v;
};

}  // namespace

TEST_F(NoteDecisions, AnOnsetStartsThePitchedNoteWithoutLegatoOrEntersUnsure) {
  configure(Source::Audio, false, true);
  apply_onset(s, WindowAnalysis::pitched(33.2f), v);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].kind, VoiceCommand::Start);
  EXPECT_EQ(v.log[0].note, 33.2f);
  EXPECT_FALSE(v.log[0].legato);
  EXPECT_TRUE(s.active && s.confident && !s.unsure);
  EXPECT_EQ(s.confidence, 1.0f);

  for (auto a : {WindowAnalysis::unsure(), WindowAnalysis::quiet()}) {
    v.log.clear();
    apply_onset(s, a, v);
    EXPECT_TRUE(v.log.empty());  // the voice is not touched
    EXPECT_TRUE(s.active && s.unsure && !s.confident);
    EXPECT_EQ(s.confidence, 0.0f);
  }
  // No timeout in the unsure state, and quiet hops do not end it.
  for (int i = 0; i < 500; ++i) hop(i < 250 ? WindowAnalysis::unsure() : WindowAnalysis::quiet());
  EXPECT_TRUE(v.log.empty());
  EXPECT_TRUE(s.active && s.unsure);
  pitched(40.0f);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].note, 40.0f);
  EXPECT_FALSE(v.log[0].legato);
  EXPECT_TRUE(s.active && !s.unsure && s.confident);
}

TEST_F(NoteDecisions, ANoteChangeIsConfirmedAfterItsHopCountWithTheMeanOfTheReadings) {
  const struct {
    const char* name;
    float from, delta;
    int required;
  } cases[] = {
      {"fifth up", 33, 7, 8},
      {"fifth down", 40, -7, 8},
      {"tritone up: no octave jump", 33, 6, 8},
      {"octave up", 33, 12, 40},
      {"11.5 up counts as an octave up", 33, 11.5f, 40},
      {"octave down", 45, -12, 16},
      {"11.5 down counts as an octave down", 45, -11.5f, 16},
      {"two octaves up", 33, 24, 40},
  };
  // Spread 0.2: consistent, and 11.5 +- 0.1 stays within 0.7 of the octave.
  const float jitter[] = {0.0f, 0.1f, -0.1f, 0.05f, -0.05f};
  for (bool glide : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (glide ? ", glide" : ""));
      s = PitchTracker::State(48000.0f);
      v.log.clear();
      configure(Source::Audio, false, glide);
      track(c.from);
      double sum = 0.0;
      for (int i = 1; i <= c.required; ++i) {
        const float m = c.from + c.delta + jitter[i % 5];
        sum += m;
        pitched(m);
        if (i < c.required) {
          ASSERT_TRUE(v.log.empty()) << "hop " << i;
        }
      }
      ASSERT_EQ(v.log.size(), 1u);
      EXPECT_EQ(v.log[0].kind, VoiceCommand::Start);
      EXPECT_NEAR(v.log[0].note, sum / c.required, 1e-4);
      EXPECT_EQ(v.log[0].legato, glide);
      EXPECT_EQ(s.current_note, v.log[0].note);
      EXPECT_FALSE(s.candidate.present);
      EXPECT_TRUE(s.confident);
    }
  }
}

TEST_F(NoteDecisions, ReadingsWithin0_7OfThePlayingNoteAreTheSameNote) {
  configure(Source::Audio, false, false);
  track(33.0f);
  pitched(33.69f);
  pitched(32.31f);
  EXPECT_FALSE(s.candidate.present);
  pitched(33.7f);
  EXPECT_TRUE(s.candidate.present);
  track(33.0f);
  pitched(32.3f);
  EXPECT_TRUE(s.candidate.present);
}

TEST_F(NoteDecisions, InconsistentReadingsRestartTheCandidate) {
  configure(Source::Audio, false, false);
  track(33.0f);
  pitched(40.0f);
  pitched(40.2f);
  EXPECT_EQ(s.candidate.count, 2u);
  pitched(40.6f);  // spread 0.6 with 40.0
  EXPECT_EQ(s.candidate.count, 1u);
  EXPECT_EQ(s.candidate.note, 40.6f);
  for (int i = 0; i < 6; ++i) pitched(40.6f);
  EXPECT_TRUE(v.log.empty());
  pitched(40.6f);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_FLOAT_EQ(v.log[0].note, 40.6f);
}

TEST_F(NoteDecisions, ReadingsAlternatingWithThePlayingNoteNeverConfirm) {
  configure(Source::Audio, false, false);
  track(33.0f);
  for (int i = 0; i < 400; ++i) {
    pitched(i % 2 ? 33.0f : 40.0f);
    if (i % 2) {
      EXPECT_FALSE(s.candidate.present);
    }
  }
  EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
  EXPECT_EQ(s.current_note, 33.0f);
}

TEST_F(NoteDecisions, PendingChangesMoveConfidence) {
  configure(Source::Audio, false, false);
  // Ordinary change: 0.85^7 = 0.32 before the 8th hop accepts it, so confident holds.
  track(33.0f);
  for (int i = 1; i <= 7; ++i) {
    pitched(40.0f);
    EXPECT_TRUE(s.confident) << i;
    EXPECT_NEAR(s.confidence, std::pow(0.85f, static_cast<float>(i)), 1e-5f);
  }
  // Octave down: confident clears on the 8th pending hop (0.85^8 = 0.27) until accepted.
  track(45.0f);
  for (int i = 1; i <= 15; ++i) {
    pitched(33.0f);
    EXPECT_EQ(s.confident, i < 8) << i;
  }
  pitched(33.0f);
  EXPECT_TRUE(s.confident);
  EXPECT_EQ(s.confidence, 1.0f);
  // Octave up: a pending candidate halves the distance to full confidence.
  track(33.0f);
  for (int i = 0; i < 10; ++i) hop(WindowAnalysis::unsure());
  const float low = s.confidence;
  pitched(45.0f);
  EXPECT_FLOAT_EQ(s.confidence, low + (1.0f - low) * 0.5f);
}

TEST_F(NoteDecisions, ARunOfUnsureHopsClearsConfidentOnThe80thHop) {
  configure(Source::Audio, false, false);
  track(33.0f);
  for (int i = 1; i <= 80; ++i) {
    hop(WindowAnalysis::unsure());
    ASSERT_EQ(s.confident, i < 80) << i;
  }
  EXPECT_TRUE(s.active);
  EXPECT_TRUE(v.log.empty());
  pitched(33.1f);  // 0.298 -> 0.649: above 0.6 again
  EXPECT_TRUE(s.confident);
}

TEST_F(NoteDecisions, ConfidenceHysteresisHoldsBetweenTheEdges) {
  configure(Source::Audio, false, false);
  track(33.0f);
  for (int i = 0; i < 78; ++i) hop(WindowAnalysis::unsure());  // 0.308: still confident
  ASSERT_TRUE(s.confident);
  hop(WindowAnalysis::quiet());  // 0.262: below the lower edge
  EXPECT_FALSE(s.confident);
  pitched(33.0f);  // 0.631: above the upper edge
  EXPECT_TRUE(s.confident);

  track(33.0f);
  hop(WindowAnalysis::quiet());  // 0.85
  hop(WindowAnalysis::quiet());  // 0.7225
  hop(WindowAnalysis::quiet());  // 0.614
  pitched(33.0f);                // quiet count restarts; 0.807
  for (int i = 0; i < 3; ++i) hop(WindowAnalysis::quiet());  // 0.496: between the edges
  EXPECT_TRUE(s.confident);
  EXPECT_NEAR(s.confidence, 0.4955f, 1e-3f);
}

TEST_F(NoteDecisions, AQuietStretchReleasesAndTheNextPitchedHopRestartsWithoutLegato) {
  configure(Source::Audio, false, true);
  track(33.0f);
  for (int i = 0; i < 3; ++i) hop(WindowAnalysis::quiet());
  EXPECT_TRUE(v.log.empty());
  EXPECT_NEAR(s.confidence, 0.85f * 0.85f * 0.85f, 1e-6f);
  pitched(33.0f);  // a sounding hop restarts the quiet count
  for (int i = 0; i < 3; ++i) hop(WindowAnalysis::quiet());
  EXPECT_TRUE(v.log.empty());
  hop(WindowAnalysis::quiet());
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].kind, VoiceCommand::Release);
  EXPECT_TRUE(waiting());
  EXPECT_FALSE(s.confident);
  for (int i = 0; i < 20; ++i) hop(WindowAnalysis::quiet());  // waiting has no timeout
  EXPECT_EQ(v.log.size(), 1u);
  pitched(36.0f);
  ASSERT_EQ(v.log.size(), 2u);
  EXPECT_EQ(v.log[1].kind, VoiceCommand::Start);
  EXPECT_EQ(v.log[1].note, 36.0f);
  EXPECT_FALSE(v.log[1].legato);
  EXPECT_TRUE(s.active && s.confident && !s.onset_pending);
}

TEST_F(NoteDecisions, AnUnsureHopWhileWaitingEntersTheUnsureState) {
  configure(Source::Audio, false, false);
  track(33.0f);
  for (int i = 0; i < 4; ++i) hop(WindowAnalysis::quiet());
  ASSERT_TRUE(waiting());
  hop(WindowAnalysis::unsure());
  EXPECT_TRUE(s.active && s.unsure && !s.onset_pending && !s.confident);
  EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
}

TEST_F(NoteDecisions, FollowBendsBendsEveryHopAndSwitchesOnTwoReadings) {
  configure(Source::Audio, true, true);
  track(33.0f);
  float expected = 33.0f;
  for (float m : {33.3f, 33.3f, 32.8f, 33.5f}) {
    pitched(m);
    expected += 0.3f * (m - expected);
    ASSERT_EQ(v.log.back().kind, VoiceCommand::Bend);
    EXPECT_FLOAT_EQ(v.log.back().note, expected);
  }
  EXPECT_EQ(v.log.size(), 4u);
  v.log.clear();

  pitched(40.0f);
  EXPECT_TRUE(v.log.empty());
  EXPECT_NEAR(s.confidence, 0.85f, 1e-6f);
  pitched(40.6f);  // not within 0.5 of 40.0: a new candidate
  EXPECT_TRUE(v.log.empty());
  EXPECT_EQ(s.candidate.note, 40.6f);
  pitched(40.3f);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].kind, VoiceCommand::Start);
  EXPECT_EQ(v.log[0].note, 40.3f);  // the second reading itself
  EXPECT_TRUE(v.log[0].legato);
}

TEST_F(NoteDecisions, WithoutFollowBendsTheSlowFollowerRetunesAfterAQuarterSemitone) {
  configure(Source::Audio, false, false);
  track(33.0f);
  for (int i = 1; i <= 4; ++i) pitched(33.4f);
  EXPECT_TRUE(v.log.empty());
  pitched(33.4f);  // the follower reaches 33 + 0.4 (1 - 0.8^5) = 33.269
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].kind, VoiceCommand::Bend);
  EXPECT_NEAR(v.log[0].note, 33.268928f, 1e-5f);

  // Slow vibrato of +-0.3: retuned now and then, never a note change.
  v.log.clear();
  for (int i = 0; i < 400; ++i) pitched(33.0f + 0.3f * std::sin(static_cast<float>(i) * 0.05f));
  EXPECT_EQ(v.count(VoiceCommand::Start), 0u);
  EXPECT_GT(v.count(VoiceCommand::Bend), 0u);
  for (const auto& c : v.log) EXPECT_LT(std::fabs(c.note - 33.0f), 0.3f);
}

TEST_F(NoteDecisions, TheNoteSourcePlaysItsFixedNoteOnEveryStart) {
  configure(Source::Note, false, true, 29);
  event(EventKind::Onset);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].note, 29.0f);
  EXPECT_FALSE(v.log[0].legato);
  for (int i = 0; i < 50; ++i) hop(i % 2 ? WindowAnalysis::pitched(40.0f) : WindowAnalysis::unsure());
  EXPECT_EQ(v.log.size(), 1u);  // pitch readings play no part
  EXPECT_TRUE(s.confident);
  for (int i = 0; i < 4; ++i) hop(WindowAnalysis::quiet());
  ASSERT_EQ(v.log.size(), 2u);
  EXPECT_EQ(v.log[1].kind, VoiceCommand::Release);
  hop(WindowAnalysis::unsure());  // any sounding hop restarts it
  ASSERT_EQ(v.log.size(), 3u);
  EXPECT_EQ(v.log[2].note, 29.0f);
  EXPECT_FALSE(v.log[2].legato);
  event(EventKind::Release);
  ASSERT_EQ(v.log.size(), 4u);
  EXPECT_EQ(v.log[3].kind, VoiceCommand::Release);
  EXPECT_FALSE(s.active);
}

TEST_F(NoteDecisions, AReleaseEventReleasesOnlyASoundingOrUnsureNote) {
  configure(Source::Audio, false, false);
  event(EventKind::Release);  // idle
  EXPECT_TRUE(v.log.empty());
  apply_onset(s, WindowAnalysis::unsure(), v);
  event(EventKind::Release);
  EXPECT_EQ(v.count(VoiceCommand::Release), 1u);
  track(33.0f);
  for (int i = 0; i < 4; ++i) hop(WindowAnalysis::quiet());
  ASSERT_TRUE(waiting());
  EXPECT_EQ(v.count(VoiceCommand::Release), 1u);
  event(EventKind::Release);  // waiting: already released
  EXPECT_EQ(v.count(VoiceCommand::Release), 1u);
  EXPECT_FALSE(s.onset_pending);
}

TEST_F(NoteDecisions, EventsOfTheOtherSourcesAreIgnored) {
  configure(Source::Audio, false, false);
  event(EventKind::NoteOn, 40);
  event(EventKind::NoteOff, 40);
  EXPECT_TRUE(v.log.empty());
  EXPECT_TRUE(s.held_notes.empty());
  configure(Source::Midi, false, false);
  event(EventKind::NoteOn, 40);
  event(EventKind::Onset);
  event(EventKind::Release);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_TRUE(s.active);
}

TEST_F(NoteDecisions, MidiReturnsToTheStillHeldNote) {
  for (bool glide : {false, true}) {
    SCOPED_TRACE(glide);
    s = PitchTracker::State(48000.0f);
    v.log.clear();
    configure(Source::Midi, false, glide);
    event(EventKind::NoteOn, 36);  // C2
    event(EventKind::NoteOn, 40);  // E2
    event(EventKind::NoteOff, 40);
    event(EventKind::NoteOff, 36);
    ASSERT_EQ(v.log.size(), 4u);
    EXPECT_EQ(v.log[0].note, 36.0f);
    EXPECT_FALSE(v.log[0].legato);
    EXPECT_EQ(v.log[1].note, 40.0f);
    EXPECT_EQ(v.log[1].legato, glide);
    EXPECT_EQ(v.log[2].kind, VoiceCommand::Start);
    EXPECT_EQ(v.log[2].note, 36.0f);
    EXPECT_EQ(v.log[2].legato, glide);
    EXPECT_EQ(v.log[3].kind, VoiceCommand::Release);
    EXPECT_FALSE(s.active);
  }
}

TEST_F(NoteDecisions, MidiReleasingAnOlderOrUnheldNoteChangesNothing) {
  configure(Source::Midi, false, true);
  event(EventKind::NoteOn, 36);
  event(EventKind::NoteOn, 40);
  v.log.clear();
  event(EventKind::NoteOff, 50);  // never pressed
  event(EventKind::NoteOff, 36);  // older: last-note priority keeps E2
  EXPECT_TRUE(v.log.empty());
  EXPECT_EQ(s.held_notes.size(), 1u);
  EXPECT_EQ(s.current_note, 40.0f);
}

TEST_F(NoteDecisions, MidiSeventeenNotesForgetTheFirst) {
  configure(Source::Midi, false, false);
  for (uint8_t k = 30; k < 47; ++k) event(EventKind::NoteOn, k);
  EXPECT_EQ(s.held_notes.size(), 16u);
  EXPECT_EQ(s.held_notes[0], 31);
  v.log.clear();
  event(EventKind::NoteOff, 30);
  EXPECT_TRUE(v.log.empty());
  EXPECT_EQ(s.held_notes.size(), 16u);
}

TEST_F(NoteDecisions, MidiRepressingAHeldNoteMakesItTheNewest) {
  configure(Source::Midi, false, true);
  event(EventKind::NoteOn, 36);
  event(EventKind::NoteOn, 40);
  event(EventKind::NoteOn, 36);
  ASSERT_EQ(s.held_notes.size(), 2u);
  EXPECT_EQ(s.held_notes[0], 40);
  EXPECT_EQ(s.held_notes.newest(), 36);
  EXPECT_TRUE(v.log.back().legato);  // E2 was still held
  v.log.clear();
  event(EventKind::NoteOff, 40);  // now the older one
  EXPECT_TRUE(v.log.empty());
  event(EventKind::NoteOff, 36);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].kind, VoiceCommand::Release);
}
