// The MIDI and fixed-note sources, on their own and routed by the tracker.
#include <gtest/gtest.h>

#include <vector>

#include "common/dsp/tracker/midi_source.h"
#include "common/dsp/tracker/note_source.h"
#include "common/dsp/tracker/tracker_state.h"
#include "recording_voice.h"
#include "support/signals.h"
#include "tracker_run.h"

using namespace common::dsp;
using namespace common::dsp::tracker;
using test::VoiceCommand;

namespace {

constexpr uint32_t kQuietHops = 4;  // 20 ms of 5 ms hops

class Sources : public testing::Test {
 protected:
  void note_on(uint8_t key, bool glide) {
    ++v.now;
    midi.note_on(key, glide, out, v);
  }
  void note_off(uint8_t key, bool glide) {
    ++v.now;
    midi.note_off(key, glide, out, v);
  }
  void hop(bool quiet, float note = 29.0f) {
    ++v.now;
    note_source.hop(quiet, note, kQuietHops, out, v);
  }

  MidiSource midi;
  NoteSource note_source;
  VoiceState out;
  test::RecordingVoice v;
};

}  // namespace

TEST_F(Sources, TheNoteSourcePlaysItsFixedNoteOnEveryStart) {
  note_source.onset(29.0f, out, v);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].note, 29.0f);
  EXPECT_FALSE(v.log[0].legato);
  for (int i = 0; i < 50; ++i) hop(false, 40.0f + static_cast<float>(i));
  EXPECT_EQ(v.log.size(), 1u);  // sounding hops do not restart a playing note
  EXPECT_TRUE(out.confident);
  for (uint32_t i = 0; i < kQuietHops; ++i) hop(true);
  ASSERT_EQ(v.log.size(), 2u);
  EXPECT_EQ(v.log[1].kind, VoiceCommand::Release);
  EXPECT_TRUE(note_source.onset_pending());
  EXPECT_TRUE(note_source.listening(out));
  hop(false);  // any sounding hop restarts it
  ASSERT_EQ(v.log.size(), 3u);
  EXPECT_EQ(v.log[2].note, 29.0f);
  EXPECT_FALSE(v.log[2].legato);
  note_source.release(out, v);
  ASSERT_EQ(v.log.size(), 4u);
  EXPECT_EQ(v.log[3].kind, VoiceCommand::Release);
  EXPECT_FALSE(out.active);
  EXPECT_FALSE(note_source.listening(out));
}

TEST_F(Sources, TheNoteSourcesConfidenceFallsWithEachQuietHopAndSoundRestoresTheCount) {
  note_source.onset(29.0f, out, v);
  for (uint32_t i = 1; i < kQuietHops; ++i) hop(true);
  EXPECT_NEAR(out.confidence, 0.85f * 0.85f * 0.85f, 1e-6f);
  EXPECT_TRUE(out.confident);
  EXPECT_EQ(note_source.quiet_count(), kQuietHops - 1);
  hop(false);  // the count starts again: no release on the next quiet hop
  EXPECT_EQ(note_source.quiet_count(), 0u);
  hop(true);
  EXPECT_EQ(v.count(VoiceCommand::Release), 0u);
}

TEST_F(Sources, MidiReturnsToTheStillHeldNote) {
  for (bool glide : {false, true}) {
    SCOPED_TRACE(glide);
    midi.clear();
    out = {};
    v.log.clear();
    note_on(36, glide);  // C2
    note_on(40, glide);  // E2
    note_off(40, glide);
    note_off(36, glide);
    ASSERT_EQ(v.log.size(), 4u);
    EXPECT_EQ(v.log[0].note, 36.0f);
    EXPECT_FALSE(v.log[0].legato);
    EXPECT_EQ(v.log[1].note, 40.0f);
    EXPECT_EQ(v.log[1].legato, glide);
    EXPECT_EQ(v.log[2].kind, VoiceCommand::Start);
    EXPECT_EQ(v.log[2].note, 36.0f);
    EXPECT_EQ(v.log[2].legato, glide);
    EXPECT_EQ(v.log[3].kind, VoiceCommand::Release);
    EXPECT_FALSE(out.active);
  }
}

TEST_F(Sources, MidiReleasingAnOlderOrUnheldNoteChangesNothing) {
  note_on(36, true);
  note_on(40, true);
  v.log.clear();
  note_off(50, true);  // never pressed
  note_off(36, true);  // older: last-note priority keeps E2
  EXPECT_TRUE(v.log.empty());
  EXPECT_EQ(midi.held().size(), 1u);
  EXPECT_EQ(out.note, 40.0f);
}

TEST_F(Sources, MidiSeventeenNotesForgetTheFirst) {
  for (uint8_t k = 30; k < 47; ++k) note_on(k, false);
  EXPECT_EQ(midi.held().size(), 16u);
  EXPECT_EQ(midi.held()[0], 31);
  v.log.clear();
  note_off(30, false);
  EXPECT_TRUE(v.log.empty());
  EXPECT_EQ(midi.held().size(), 16u);
}

TEST_F(Sources, MidiRepressingAHeldNoteMakesItTheNewest) {
  note_on(36, true);
  note_on(40, true);
  note_on(36, true);
  ASSERT_EQ(midi.held().size(), 2u);
  EXPECT_EQ(midi.held()[0], 40);
  EXPECT_EQ(midi.held().newest(), 36);
  EXPECT_TRUE(v.log.back().legato);  // E2 was still held
  v.log.clear();
  note_off(40, true);  // now the older one
  EXPECT_TRUE(v.log.empty());
  note_off(36, true);
  ASSERT_EQ(v.log.size(), 1u);
  EXPECT_EQ(v.log[0].kind, VoiceCommand::Release);
}

TEST(SourceRouting, EventsOfTheOtherSourcesAreIgnored) {
  // The Audio source ignores MIDI notes; the MIDI source ignores the gate (a loud note plays
  // nothing but the MIDI note); the fixed-note source ignores MIDI notes.
  const std::vector<float> loud = test::sine(55.0f, 0.5f, 48000.0f, 12000);
  for (Source source : {Source::Audio, Source::Midi, Source::Note}) {
    SCOPED_TRACE(static_cast<int>(source));
    test::TrackerRun r(48000.0f);
    r.settings({-42.0f, {false, Scale::Free, 29}, source, false});
    r.voice.log.clear();  // the release that comes with a change of source
    r.tracker.note_on(40);
    r.feed_zeros(4000);
    r.tracker.note_off(40);
    r.feed_zeros(4000);
    if (source == Source::Midi) {
      ASSERT_EQ(r.voice.log.size(), 2u);
      EXPECT_EQ(r.voice.log[0].note, 40.0f);
      EXPECT_EQ(r.voice.log[1].kind, VoiceCommand::Release);
      r.voice.log.clear();
      r.feed(loud);
      EXPECT_TRUE(r.voice.log.empty());
    } else {
      EXPECT_TRUE(r.voice.log.empty());
      EXPECT_TRUE(r.state().midi.held().empty());
      r.feed(loud);
      ASSERT_FALSE(r.voice.log.empty());
      EXPECT_EQ(r.voice.log[0].kind, VoiceCommand::Start);
      EXPECT_NEAR(r.voice.log[0].note, source == Source::Note ? 29.0f : 33.0f, 0.1f);
    }
  }
}
