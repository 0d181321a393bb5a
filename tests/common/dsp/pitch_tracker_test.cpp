#include "common/dsp/tracker/pitch_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/dsp/tracker/tracker_state.h"
#include "support/signals.h"
#include "tracker_run.h"

using namespace common::dsp;
using namespace common::dsp::tracker;
using test::TrackerRun;
using test::VoiceCommand;

namespace {

constexpr float kA1Hz = 55.0f;  // note 33

std::optional<uint64_t> first_step(const test::RecordingVoice& v, VoiceCommand::Kind kind) {
  for (const auto& c : v.log)
    if (c.kind == kind) return c.step;
  return std::nullopt;
}

}  // namespace

TEST(TrackerTiming, DerivesEveryValueFromTheSampleRate) {
  const struct {
    float sr;
    uint32_t d;
    float rate;
    uint32_t tau_max, n, history;
    uint64_t delay;
    uint32_t hop, compare, quiet;
    uint64_t hold;
    float release;
  } cases[] = {
      // compare: 20 ms of decimated samples, truncated.
      // history: the window and one longest period before it.
      {44100, 15, 2940, 118, 239, 357, 3585, 14, 58, 4, 882, 0.99924f},
      {48000, 16, 3000, 120, 243, 363, 3888, 15, 60, 4, 960, 0.99931f},
      {8000, 3, 8000.0f / 3.0f, 107, 217, 324, 651, 13, 53, 4, 160, 0.99584f},
      {192000, 64, 3000, 120, 243, 363, 15552, 15, 60, 4, 3840, 0.99983f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sr);
    PitchTracker t(c.sr);
    const TrackerTiming& k = t.timing();
    EXPECT_EQ(k.decimation, c.d);
    EXPECT_FLOAT_EQ(k.analysis_rate, c.rate);
    EXPECT_EQ(k.tau_max, c.tau_max);
    EXPECT_EQ(k.window_length, c.n);
    EXPECT_EQ(k.history_length, c.history);
    EXPECT_EQ(k.window_delay, c.delay);
    EXPECT_EQ(t.window_delay(), c.delay);
    EXPECT_EQ(k.hop, c.hop);
    EXPECT_EQ(k.compare, c.compare);
    EXPECT_EQ(k.quiet_hops, c.quiet);
    EXPECT_EQ(k.gate_hold, c.hold);
    EXPECT_NEAR(k.release_coef, c.release, 5e-6f);  // the table's five decimals
    // Buffers are sized once, here.
    const auto& s = t.state();
    EXPECT_EQ(s.front.ring().size(), c.history);
    EXPECT_EQ(s.linear.size(), c.history);
    EXPECT_EQ(s.newest.size(), c.history);
    EXPECT_EQ(s.detector.cmnd.size(), c.tau_max + 4);
    EXPECT_FLOAT_EQ(s.detector.threshold, 0.15f);
  }
}

TEST(TrackerFrontEnd, IsTwoIdenticalButterworthSectionsAt400Hz) {
  PitchTracker t(48000.0f);
  for (const Biquad& b : t.state().front.lowpass()) {
    EXPECT_NEAR(b.c.b0, 0.000661f, 1e-6f);
    EXPECT_NEAR(b.c.b1, 0.001322f, 1e-6f);
    EXPECT_NEAR(b.c.b2, 0.000661f, 1e-6f);
    EXPECT_NEAR(b.c.a1, -1.925984f, 2e-6f);
    EXPECT_NEAR(b.c.a2, 0.928627f, 2e-6f);
  }
}

TEST(TrackerGate, OnsetIsHandledExactlyOneWindowDelayAfterTheGateOpens) {
  for (float sr : {8000.0f, 44100.0f, 48000.0f}) {
    SCOPED_TRACE(sr);
    TrackerRun r(sr);
    r.feed_zeros(500);
    std::optional<uint64_t> opened;
    r.feed(test::sine(kA1Hz, 0.5f, sr, r.tracker.window_delay() + 2000), [&](uint64_t i) {
      if (!opened && r.state().front.gate_open()) opened = i;
    });
    ASSERT_TRUE(opened.has_value());
    ASSERT_FALSE(r.voice.log.empty());
    const VoiceCommand& c = r.voice.log.front();
    EXPECT_EQ(c.kind, VoiceCommand::Start);
    EXPECT_EQ(c.step, *opened + r.tracker.window_delay());
    EXPECT_NEAR(c.note, 33.0f, 0.1f);
    EXPECT_FALSE(c.legato);
    EXPECT_TRUE(r.tracker.active());
    EXPECT_TRUE(r.tracker.confident());
  }
}

TEST(TrackerGate, SilenceQueuesNothingAndNeverStartsTheVoice) {
  TrackerRun r(48000.0f);
  r.feed_zeros(48000);
  EXPECT_TRUE(r.voice.log.empty());
  EXPECT_TRUE(r.state().events.empty());
  EXPECT_FALSE(r.state().front.gate_open());
  EXPECT_FALSE(r.tracker.active());
}

TEST(TrackerGate, WithoutAnOnsetNoWindowIsAnalysed) {
  // A 0 dBFS gate never opens on a -1 dBFS peak, although the window is far above the quiet
  // level (-6 dBFS): no onset, so nothing is tracked or awaited and no hop is analysed.
  TrackerRun r(48000.0f);
  r.settings({0.0f, {}, Source::Audio, false});
  r.feed(test::sine(kA1Hz, 0.89f, 48000.0f, 48000));
  EXPECT_FALSE(r.state().front.gate_open());
  EXPECT_TRUE(r.voice.log.empty());
  EXPECT_FALSE(r.tracker.active());
}

TEST(TrackerGate, LevelInsideTheHysteresisKeepsTheGateOpenWithoutCountingTheHold) {
  TrackerRun r(48000.0f);
  r.feed(test::sine(200.0f, 0.5f, 48000.0f, 4800));
  ASSERT_TRUE(r.state().front.gate_open());
  // Peaks at -44 dBFS: the envelope ripples between about -45.4 and -44, inside -48 ... -42.
  const float amplitude = std::pow(10.0f, -44.0f / 20.0f);
  bool always_open = true, hold_untouched = true, inside_band = true;
  r.feed(test::sine(200.0f, amplitude, 48000.0f, 96000), [&](uint64_t i) {
    if (i < 4800 + 24000) return;  // let the envelope fall from the loud part first
    const float db = test::level_db(r.state().front.envelope());
    inside_band = inside_band && db > -48.0f && db < -42.0f;
    always_open = always_open && r.state().front.gate_open();
    hold_untouched = hold_untouched && r.state().front.hold_remaining() == r.tracker.timing().gate_hold;
  });
  EXPECT_TRUE(inside_band);
  EXPECT_TRUE(always_open);
  EXPECT_TRUE(hold_untouched);
}

TEST(TrackerGate, ClosesAfterTheHoldHasCountedDownBelowTheLowerEdge) {
  for (float gate_db : {-42.0f, -30.0f}) {
    SCOPED_TRACE(gate_db);
    TrackerRun r(48000.0f);
    r.settings({gate_db, {}, Source::Audio, false});
    r.feed(test::sine(200.0f, 0.5f, 48000.0f, 4800));
    std::optional<uint64_t> below, closed;
    r.feed(std::vector<float>(30000, 0.0f), [&](uint64_t i) {
      if (!below && test::level_db(r.state().front.envelope()) < gate_db - 6.0f) below = i;
      if (!closed && !r.state().front.gate_open()) closed = i;
    });
    ASSERT_TRUE(below && closed);
    // The step that first lies below counts the hold down too: hold + 1 steps in all.
    EXPECT_EQ(*closed, *below + r.tracker.timing().gate_hold);
    // The quiet window released the voice first (Waiting); the later Release event ends the
    // wait without releasing again.
    EXPECT_EQ(r.voice.count(VoiceCommand::Release), 1u);
    EXPECT_FALSE(r.state().note_source.onset_pending());
    EXPECT_TRUE(r.state().events.empty());
  }
}

TEST(TrackerEvents, MidiNotesTakeEffectOneWindowDelayLaterWithoutGateOrAnalysis) {
  TrackerRun r(48000.0f);
  r.settings({-42.0f, {}, Source::Midi, false});
  r.voice.log.clear();  // the release that comes with the change of source
  const auto loud = test::sine(kA1Hz, 0.5f, 48000.0f, 8000);
  for (uint64_t i = 0; i < loud.size(); ++i) {
    if (i == 100) r.tracker.note_on(40);
    if (i == 600) r.tracker.note_off(40);
    r.step(loud[i]);
  }
  EXPECT_FALSE(r.state().front.gate_open());
  EXPECT_EQ(r.state().front.envelope(), 0.0f);
  ASSERT_EQ(r.voice.log.size(), 2u);
  EXPECT_EQ(r.voice.log[0].kind, VoiceCommand::Start);
  EXPECT_EQ(r.voice.log[0].note, 40.0f);
  EXPECT_EQ(r.voice.log[0].step, 100u + 3888u);
  EXPECT_EQ(r.voice.log[1].kind, VoiceCommand::Release);
  EXPECT_EQ(r.voice.log[1].step, 600u + 3888u);
}

TEST(TrackerEvents, AFullQueueDropsItsOldestEvent) {
  TrackerRun r(48000.0f);
  r.settings({-42.0f, {}, Source::Midi, false});
  r.voice.log.clear();  // the release that comes with the change of source
  for (uint8_t k = 0; k < 65; ++k) r.tracker.note_on(k);
  EXPECT_EQ(r.state().events.size(), 64u);
  r.feed_zeros(3889);
  ASSERT_EQ(r.voice.log.size(), 64u);
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(r.voice.log[i].note, static_cast<float>(i + 1));  // key 0 was lost
    EXPECT_EQ(r.voice.log[i].step, 3888u);
  }
}

TEST(TrackerEvents, NoteNumbersAboveTheMidiRangeAreClamped) {
  TrackerRun r(48000.0f);
  r.settings({-42.0f, {}, Source::Midi, false});
  r.voice.log.clear();  // the release that comes with the change of source
  r.tracker.note_on(200);
  r.feed_zeros(3889);
  ASSERT_EQ(r.voice.log.size(), 1u);
  EXPECT_EQ(r.voice.log[0].note, 127.0f);
}

TEST(TrackerSettingsIntake, ASourceChangeClearsTheNoteStateAndReleasesTheVoice) {
  TrackerRun r(48000.0f);
  r.feed(test::sine(kA1Hz, 0.5f, 48000.0f, 6000));
  ASSERT_TRUE(r.tracker.active());
  r.tracker.note_on(40);  // queued, then dropped by the change
  const size_t before = r.voice.log.size();

  r.settings({-42.0f, {}, Source::Audio, true});  // same source: nothing is cleared
  EXPECT_EQ(r.voice.log.size(), before);
  EXPECT_TRUE(r.tracker.active());
  EXPECT_TRUE(r.state().settings.glide_on);

  r.settings({-42.0f, {}, Source::Midi, true});
  ASSERT_EQ(r.voice.log.size(), before + 1);
  EXPECT_EQ(r.voice.log.back().kind, VoiceCommand::Release);
  EXPECT_EQ(r.tracker.source(), Source::Midi);
  EXPECT_FALSE(r.tracker.active());
  EXPECT_FALSE(r.tracker.confident());
  EXPECT_TRUE(r.state().events.empty());
  EXPECT_TRUE(r.state().front.gate_open());  // the gate and its envelope are kept
  EXPECT_GT(r.state().front.envelope(), 0.1f);
}

TEST(TrackerReset, ClearsTheSignalAndNoteStateButKeepsClockAndLastNote) {
  TrackerRun r(48000.0f);
  r.feed(test::sine(kA1Hz, 0.5f, 48000.0f, 6000));
  ASSERT_TRUE(r.tracker.active());
  const auto& s = r.state();
  const uint64_t clock = s.clock;
  const uint32_t write_index = s.front.write_index();
  const float note = s.out.note, confidence = s.out.confidence;
  ASSERT_GT(note, 32.0f);

  r.tracker.reset();
  EXPECT_EQ(s.front.lowpass()[0].s1, 0.0f);
  EXPECT_EQ(s.front.lowpass()[1].s2, 0.0f);
  EXPECT_TRUE(std::ranges::all_of(s.front.ring(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(s.front.decimation_count(), 0u);
  EXPECT_EQ(s.front.hop_count(), 0u);
  EXPECT_EQ(s.front.envelope(), 0.0f);
  EXPECT_EQ(s.front.hold_remaining(), 0u);
  EXPECT_FALSE(s.front.gate_open());
  EXPECT_TRUE(s.events.empty());
  EXPECT_FALSE(s.out.active || s.out.unsure || s.note_source.onset_pending() || s.out.confident);
  EXPECT_EQ(s.note_source.quiet_count(), 0u);
  EXPECT_EQ(s.clock, clock);
  EXPECT_EQ(s.front.write_index(), write_index);
  EXPECT_EQ(s.out.note, note);
  EXPECT_EQ(s.out.confidence, confidence);

  // After a reset the next note is found again from a closed gate.
  r.feed_zeros(100);
  const size_t before = r.voice.log.size();
  r.feed(test::sine(82.407f, 0.5f, 48000.0f, 6000));
  ASSERT_GT(r.voice.log.size(), before);
  EXPECT_NEAR(r.voice.log[before].note, 40.0f, 0.1f);
}

TEST(TrackerEndToEnd, AQuietStretchInsideTheGateReleasesAndTheNextNoteStartsWithoutLegato) {
  TrackerRun r(48000.0f);
  r.settings({-42.0f, {}, Source::Audio, true});
  r.feed(test::sine(kA1Hz, 0.5f, 48000.0f, 9600));
  r.feed_zeros(2400);  // 50 ms: the gate holds, the window's oldest hop goes quiet
  ASSERT_TRUE(r.state().front.gate_open());
  r.feed(test::sine(kA1Hz, 0.5f, 48000.0f, 9600));
  ASSERT_EQ(r.voice.count(VoiceCommand::Release), 1u);
  ASSERT_EQ(r.voice.count(VoiceCommand::Start), 2u);
  EXPECT_EQ(r.state().events.size(), 0u);  // one onset only: the gate never closed
  const auto& second = r.voice.log.back();
  EXPECT_EQ(second.kind, VoiceCommand::Start);
  EXPECT_FALSE(second.legato);
  EXPECT_NEAR(second.note, 33.0f, 0.1f);
  // The release comes 4 quiet hops after the quiet audio reaches the window's oldest hop.
  const uint64_t release = *first_step(r.voice, VoiceCommand::Release);
  EXPECT_GE(release, 9600u + 3888u);
  EXPECT_LE(release, 9600u + 3888u + 5u * 240u);
}

TEST(TrackerEndToEnd, AFifthUpIsConfirmedAndGlidedInto) {
  TrackerRun r(48000.0f);
  r.settings({-42.0f, {}, Source::Audio, true});
  auto x = test::sine(kA1Hz, 0.5f, 48000.0f, 24000);
  const auto e = test::sine(82.407f, 0.5f, 48000.0f, 24000);
  x.insert(x.end(), e.begin(), e.end());
  r.feed(x);
  ASSERT_EQ(r.voice.count(VoiceCommand::Start), 2u);
  const auto& change = r.voice.log.back();
  EXPECT_EQ(change.kind, VoiceCommand::Start);
  EXPECT_NEAR(change.note, 40.0f, 0.1f);
  EXPECT_TRUE(change.legato);
  // Confirmed within the lookahead plus a few hops of the change.
  EXPECT_GT(change.step, 24000u);
  EXPECT_LT(change.step, 24000u + 3888u + 20u * 240u);
}

namespace {

// A bass-like tone: fundamental with decaying upper harmonics, phase-continuous from `phase`
// (cycles); returns the phase after it.
double bass_tone(std::vector<float>& out, float note, float amplitude, float sr, size_t n, double phase) {
  const double hz = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
  for (size_t i = 0; i < n; ++i) {
    const double ph = 2.0 * 3.14159265358979 * phase;
    out.push_back(amplitude * static_cast<float>(std::sin(ph) + 0.5 * std::sin(2.0 * ph) + 0.25 * std::sin(3.0 * ph)));
    phase += hz / sr;
  }
  return phase;
}

std::vector<VoiceCommand> starts(const test::RecordingVoice& v) {
  std::vector<VoiceCommand> out;
  for (const auto& c : v.log)
    if (c.kind == VoiceCommand::Start) out.push_back(c);
  return out;
}

// 50 ms of silence, then half a second of `note` at 0.3 into `x`; returns the tone's phase.
double lead_in(std::vector<float>& x, float note, float sr) {
  x.assign(static_cast<size_t>(sr * 0.05f), 0.0f);
  return bass_tone(x, note, 0.3f, sr, static_cast<size_t>(sr * 0.5f), 0.0);
}

// How far behind the audio at `change` a start reached the voice, in ms.
double change_lag_ms(const TrackerRun& r, const VoiceCommand& start, size_t change, float sr) {
  return (static_cast<double>(start.step) - static_cast<double>(change + r.tracker.window_delay())) / sr * 1000.0;
}

}  // namespace

TEST(TrackerEndToEnd, ALegatoChangeStartsWhereItBeginsInTheDelayedAudio) {
  // No rest between the notes, so no gate onset: the change is found on the newest audio and
  // its start is carried out when the change reaches the output, at any rate.
  const struct {
    const char* name;
    float from, to;
  } cases[] = {
      {"fifth up", 33, 40},  {"fourth down", 40, 35}, {"semitone up", 33, 34},
      {"octave up", 28, 40}, {"octave down", 45, 33}, {"low B to E", 23, 28},
  };
  for (float sr : {44100.0f, 48000.0f, 96000.0f}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << sr);
      TrackerRun r(sr);
      std::vector<float> x;
      const double phase = lead_in(x, c.from, sr);
      const size_t change = x.size();
      bass_tone(x, c.to, 0.3f, sr, static_cast<size_t>(sr * 0.5f), phase);
      r.feed(x);
      const auto s = starts(r.voice);
      ASSERT_EQ(s.size(), 2u);
      EXPECT_NEAR(s[0].note, c.from, 0.15f);
      EXPECT_NEAR(s[1].note, c.to, 0.15f);
      const double lag_ms = change_lag_ms(r, s[1], change, sr);
      // A semitone's periods differ by 6 %: the last stretch of the old note fits the new
      // period nearly as well, and the start may land up to 4 ms early.
      EXPECT_GE(lag_ms, -4.0);
      EXPECT_LE(lag_ms, 3.0);
    }
  }
}

TEST(TrackerEndToEnd, ALegatoChangeUnderTheOldNotesRingStartsWhereTheNewNoteBegins) {
  // The new note rises out of the old one, which rings on under it and then dies away (its
  // string released or muted late). Where the new period starts to explain the audio, the old
  // note has faded (12-14 ms in); the start moves back to where the old period stops
  // explaining it, a few milliseconds after the new note began (its rise must first stand
  // out of the old note).
  const struct {
    const char* name;
    float from, to;
    float hold_ms, release_ms;  // the old note rings on at full level, then fades with this time constant
    float attack_ms;            // the new note's rise
  } cases[] = {
      {"A1 up to D2", 33, 38, 8, 10, 12},
      {"E2 down to B1", 40, 35, 8, 8, 10},
  };
  for (float sr : {44100.0f, 48000.0f}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << sr);
      TrackerRun r(sr);
      std::vector<float> x;
      const double old_phase = lead_in(x, c.from, sr);
      const size_t change = x.size();
      std::vector<float> ring;
      bass_tone(ring, c.from, 0.3f, sr, static_cast<size_t>(sr * 0.1f), old_phase);
      bass_tone(x, c.to, 0.25f, sr, static_cast<size_t>(sr * 0.5f), 0.0);
      for (size_t i = 0; i < ring.size(); ++i) {
        const float ms = static_cast<float>(i) * 1000.0f / sr;
        x[change + i] *= std::fmin(ms / c.attack_ms, 1.0f);
        x[change + i] += ring[i] * (ms < c.hold_ms ? 1.0f : std::exp(-(ms - c.hold_ms) / c.release_ms));
      }
      r.feed(x);
      const auto s = starts(r.voice);
      ASSERT_EQ(s.size(), 2u);
      EXPECT_NEAR(s[1].note, c.to, 0.15f);
      const double lag_ms = change_lag_ms(r, s[1], change, sr);
      EXPECT_GE(lag_ms, 0.0);
      EXPECT_LE(lag_ms, 10.0);
    }
  }
}

TEST(TrackerEndToEnd, BadInputLeavesNoStuckNoteAndTheNextNoteStartsOnTime) {
  const float sr = 48000.0f;
  const size_t second = 48000;
  uint32_t seed = 99;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
  };
  const struct {
    const char* name;
    std::function<float(size_t)> signal;
  } cases[] = {
      {"silence", [](size_t) { return 0.0f; }},
      {"DC", [](size_t) { return 0.5f; }},
      {"full-scale square", [](size_t i) { return (i / 480) % 2 ? 1.0f : -1.0f; }},
      {"white noise", [&noise](size_t) { return noise(); }},
      {"30 Hz sine", [](size_t i) { return 0.5f * std::sin(6.2831853f * 30.0f * static_cast<float>(i) / 48000.0f); }},
      {"250 Hz sine", [](size_t i) { return 0.5f * std::sin(6.2831853f * 250.0f * static_cast<float>(i) / 48000.0f); }},
      {"two bass notes",
       [](size_t i) {
         const float t = static_cast<float>(i) / 48000.0f;
         return 0.3f * std::sin(6.2831853f * 55.0f * t) + 0.3f * std::sin(6.2831853f * 69.3f * t);
       }},
      {"non-finite",
       [](size_t i) {
         return i % 3 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackerRun r(sr);
    std::vector<float> x;
    for (size_t i = 0; i < second; ++i) x.push_back(c.signal(i));
    x.resize(x.size() + second / 5, 0.0f);  // 200 ms of silence
    const size_t note_at = x.size();
    bass_tone(x, 33.0f, 0.3f, sr, second / 2, 0.0);
    r.feed(x);
    // Whatever the bad input started has ended before the note: the last command before the
    // note's start is a release, if any.
    const uint64_t due = note_at + r.tracker.window_delay();
    const VoiceCommand* last_before = nullptr;
    const VoiceCommand* first_after = nullptr;
    for (const auto& v : r.voice.log) {
      if (v.step + 240 < due)
        last_before = &v;  // a start may land a few ms before the note
      else if (!first_after && v.kind == VoiceCommand::Start)
        first_after = &v;
    }
    if (last_before) {
      EXPECT_EQ(last_before->kind, VoiceCommand::Release);
    }
    ASSERT_NE(first_after, nullptr);
    EXPECT_NEAR(first_after->note, 33.0f, 0.15f);
    EXPECT_NEAR(static_cast<double>(first_after->step), static_cast<double>(due), sr * 0.003);
    EXPECT_TRUE(r.tracker.active() && r.tracker.confident());
  }
}

TEST(TrackerEndToEnd, ANoteAfterAQuietStretchStartsWhereItsAttackBegins) {
  // Inside an open gate a quiet stretch ends the note; the next one rises slowly (its
  // fundamental 60 dB up in 40 ms, as a softly fingered string's does) and crosses the quiet
  // level only partway up. Its start lies where it began, not where it crossed.
  const float sr = 48000.0f;
  TrackerRun r(sr);
  std::vector<float> x;
  bass_tone(x, 33.0f, 0.3f, sr, 9600, 0.0);
  x.resize(x.size() + 2400, 0.0f);  // 50 ms: the gate holds, the note is released
  const size_t note_at = x.size();
  std::vector<float> rise;
  bass_tone(rise, 40.0f, 0.3f, sr, 9600, 0.0);
  const size_t attack = static_cast<size_t>(sr * 0.04f);
  for (size_t i = 0; i < attack; ++i)
    rise[i] *= std::pow(10.0f, -3.0f * (1.0f - static_cast<float>(i) / static_cast<float>(attack)));
  x.insert(x.end(), rise.begin(), rise.end());
  r.feed(x);
  ASSERT_TRUE(r.state().front.gate_open());
  const auto s = starts(r.voice);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(s[1].note, 40.0f, 0.15f);
  EXPECT_FALSE(s[1].legato);
  const double lag_ms = change_lag_ms(r, s[1], note_at, sr);
  // Its first hop above the quiet level (-48 dBFS) ends about 29 ms in, which was where it
  // started (21 ms late); the search for where it rose through -66 dBFS reaches 20 ms back
  // from there.
  EXPECT_GE(lag_ms, 0.0);
  EXPECT_LE(lag_ms, 12.0);
}

TEST(TrackerEndToEnd, ALowNoteWhoseWaveRestsBetweenItsPeaksIsNotReleased) {
  // The low-passed wave of a low, plucked note can be one short swing per period with little
  // between: here a 30 Hz note (period 33 ms) made of one 200 Hz cycle per period. Hops that
  // fall between the swings hold nothing, yet the note sounds on: it plays through, once.
  const float sr = 48000.0f;
  TrackerRun r(sr);
  const auto period = static_cast<size_t>(sr / 30.0f);
  const auto swing = static_cast<size_t>(sr / 200.0f);
  std::vector<float> x(2400, 0.0f);
  for (int k = 0; k < 30; ++k)
    for (size_t i = 0; i < period; ++i)
      x.push_back(i < swing ? 0.3f * std::sin(6.2831853f * static_cast<float>(i) / static_cast<float>(swing)) : 0.0f);
  r.feed(x);
  ASSERT_TRUE(r.state().front.gate_open());
  const auto s = starts(r.voice);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NEAR(s[0].note, hz_to_note(30.0f), 0.3f);
  EXPECT_EQ(r.voice.count(VoiceCommand::Release), 0u);
  EXPECT_TRUE(r.tracker.active() && r.tracker.confident());
}

TEST(TrackerEndToEnd, ANewPluckStartsWhereItsRiseLeftTheTailOfTheNoteBefore) {
  // The note before fades for 40 ms, still inside the gate and above the quiet level, and the
  // next one's attack rises over 15 ms. The pluck is found only once a hop climbs well above
  // what the tail held, partway up the attack; its start lies where the rise began, to within
  // the stretch the old note's period is compared over (a quarter of its period, 4.5 ms).
  const float sr = 48000.0f;
  TrackerRun r(sr);
  r.settings({-42.0f, {}, Source::Audio, true});
  std::vector<float> x;
  const double phase = bass_tone(x, 33.0f, 0.3f, sr, 9600, 0.0);
  std::vector<float> tail;
  bass_tone(tail, 33.0f, 0.3f, sr, static_cast<size_t>(sr * 0.04f), phase);
  for (size_t i = 0; i < tail.size(); ++i) tail[i] *= std::exp(-static_cast<float>(i) / (sr * 0.012f));
  x.insert(x.end(), tail.begin(), tail.end());
  const size_t note_at = x.size();
  std::vector<float> next;
  bass_tone(next, 28.0f, 0.8f, sr, 9600, 0.0);
  const auto attack = static_cast<size_t>(sr * 0.015f);
  for (size_t i = 0; i < attack; ++i) next[i] *= static_cast<float>(i) / static_cast<float>(attack);
  x.insert(x.end(), next.begin(), next.end());
  r.feed(x);
  const auto s = starts(r.voice);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(s[1].note, 28.0f, 0.15f);
  const double lag_ms = change_lag_ms(r, s[1], note_at, sr);
  EXPECT_GE(lag_ms, -3.0);
  EXPECT_LE(lag_ms, 3.0);
}

TEST(TrackerEndToEnd, ANewPluckWhoseFirstTraceLiesUnderTheTailOfTheNoteBeforeStartsThere) {
  // A pick's or finger's first touch sounds 30 dB below the attack that follows it 30 ms
  // later, and the note before fades under it: the pluck begins where the old note's period
  // stops explaining the audio, not at the foot of the attack. A stretch of silence between
  // the tail and the pluck is no part of the new note: there the start stays at the pluck.
  const struct {
    const char* name;
    float silence_ms;   // silence between the tail and the new note
    float first_trace;  // level of the note's first 30 ms against its attack; 0: none
    double earliest_ms, latest_ms;
  } cases[] = {
      {"first trace under the tail", 0.0f, 0.03f, -2.0, 6.0},
      {"silence between", 12.0f, 0.0f, -1.0, 3.0},
  };
  for (const float sr : {44100.0f, 48000.0f, 96000.0f})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(sr);
      const auto silence = static_cast<size_t>(sr * c.silence_ms * 0.001f);
      TrackerRun r(sr);
      std::vector<float> x;
      const double phase = bass_tone(x, 33.0f, 0.3f, sr, static_cast<size_t>(sr * 0.2f), 0.0);
      const auto tail_length = static_cast<size_t>(sr * 0.02f);
      std::vector<float> tail;
      bass_tone(tail, 33.0f, 0.3f, sr, tail_length + (silence > 0 ? 0 : tail_length), phase);
      for (size_t i = 0; i < tail.size(); ++i) tail[i] *= std::exp(-static_cast<float>(i) / (sr * 0.005f));
      // The tail rings on under the new note's first trace.
      const size_t note_at = x.size() + tail_length + silence;
      x.insert(x.end(), tail.begin(), tail.end());
      if (x.size() < note_at) x.resize(note_at, 0.0f);
      std::vector<float> next;
      bass_tone(next, 40.0f, 0.6f, sr, static_cast<size_t>(sr * 0.2f), 0.0);
      const auto touch = static_cast<size_t>(sr * 0.03f);
      const auto attack = static_cast<size_t>(sr * 0.004f);
      for (size_t i = 0; i < touch + attack && c.first_trace > 0.0f; ++i)
        next[i] *= i < touch ? c.first_trace
                             : c.first_trace +
                                   (1.0f - c.first_trace) * static_cast<float>(i - touch) / static_cast<float>(attack);
      for (size_t i = 0; i < next.size(); ++i)
        if (note_at + i < x.size())
          x[note_at + i] += next[i];
        else
          x.push_back(next[i]);
      r.feed(x);
      const auto s = starts(r.voice);
      ASSERT_EQ(s.size(), 2u);
      EXPECT_NEAR(s[1].note, 40.0f, 0.15f);
      const double lag_ms = change_lag_ms(r, s[1], note_at, sr);
      EXPECT_GE(lag_ms, c.earliest_ms);
      EXPECT_LE(lag_ms, c.latest_ms);
    }
}

// Properties over synthetic harmonic notes (a fundamental and two harmonics, after a rest) at
// the common host rates: the voice starts once, within a few cents of the note's pitch, where
// the note begins in the delayed audio (the low-pass delays the attack by under a millisecond),
// and holds that pitch.
TEST(TrackerProperties, AHarmonicNoteStartsOnItsPitchInCentsWhereItBeginsAtEveryRate) {
  constexpr double kMaxCents = 5.0;
  constexpr double kMaxLateMs = 1.0;
  for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (const float note : {28.0f, 33.0f, 40.3f, 45.0f, 51.7f}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, note " << note);
      TrackerRun r(rate);
      const auto rest = static_cast<size_t>(rate / 10.0f);
      r.feed_zeros(rest);
      const float hz = note_to_hz(note);
      const auto n = static_cast<size_t>(rate * 0.6f);
      std::vector<float> x(n, 0.0f);
      for (const auto& [harmonic, amplitude] : {std::pair{1.0f, 0.3f}, {2.0f, 0.15f}, {3.0f, 0.1f}}) {
        const auto partial = test::sine(harmonic * hz, amplitude, rate, n);
        for (size_t j = 0; j < n; ++j) x[j] += partial[j];
      }
      r.feed(x);
      ASSERT_EQ(r.voice.count(VoiceCommand::Start), 1u);
      const VoiceCommand& start = r.voice.log.front();
      ASSERT_EQ(start.kind, VoiceCommand::Start);
      const double off = 100.0 * (start.note - note);
      EXPECT_LE(std::fabs(off), kMaxCents);
      const auto begins = static_cast<int64_t>(rest + r.tracker.window_delay());
      const double late_ms = static_cast<double>(static_cast<int64_t>(start.step) - begins) * 1000.0 / rate;
      EXPECT_GE(late_ms, -kMaxLateMs);
      EXPECT_LE(late_ms, kMaxLateMs);
      // Whatever the follower did since, the voice still holds the note's pitch.
      EXPECT_LE(std::fabs(100.0 * (r.state().out.note - note)), kMaxCents);
      EXPECT_EQ(r.voice.count(VoiceCommand::Release), 0u);
    }
  }
}
