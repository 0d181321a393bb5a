#include <gtest/gtest.h>

#include <cmath>

#include "common/dsp/pitch/pitch.h"
#include "sarnet/core/voice.h"
#include "support/signals.h"
#include "sarnet/core/engine_rig.h"

using namespace sarnet::core;
using test::Rig;

namespace {
constexpr float kRate = 48000.0f;
float hz_of(float note) { return common::dsp::note_to_hz(note); }
}  // namespace

TEST(VoiceCommands, SnapRoundsHalvesAwayAndOctaveShifts) {
  const struct {
    float p;
    bool snap;
    int32_t octave;
    float hz;
  } cases[] = {
      {40.5f, true, -1, 43.6535f},  // 41 - 12 = F1
      {40.5f, true, 0, 87.3071f},   // 41
      {40.49f, true, 0, 82.4069f},  // 40
      {40.4f, false, 0, hz_of(40.4f)}, {33.0f, false, 1, 110.0f}, {33.0f, true, -2, 13.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << " snap " << c.snap << " octave " << c.octave);
    Settings s;
    s.snap = c.snap;
    s.octave = c.octave;
    Voice v;
    start_note(v, s, c.p, false);
    EXPECT_NEAR(v.main.freq_hz, c.hz, c.hz * 1e-5f);
    EXPECT_EQ(v.main.target_hz, v.main.freq_hz);
    EXPECT_FALSE(v.main.released);
    EXPECT_TRUE(v.restart_analysis);
  }
}

TEST(VoiceCommands, BendFollowsWithoutSnapAndMovesASnappedNoteOnlyPastTheHysteresis) {
  Settings s;
  Voice v;
  start_note(v, s, 40.0f, false);
  bend_to(v, s, 40.3f);
  EXPECT_FLOAT_EQ(v.main.target_hz, hz_of(40.0f));  // snap on: a bend keeps the semitone
  s.snap = false;
  s.octave = -1;
  bend_to(v, s, 40.3f);
  EXPECT_NEAR(v.main.target_hz, hz_of(28.3f), 1e-4f);
  EXPECT_FLOAT_EQ(v.main.freq_hz, hz_of(40.0f));  // only the target moves

  // Snap on: a held note that settles clearly nearer another semitone moves there, with
  // hysteresis around the boundary; the phase and envelope run on.
  const struct {
    float start, bend, played;
  } cases[] = {
      {32.51f, 32.4f, 33.0f},  // within the hysteresis of the boundary: stays
      {32.51f, 32.3f, 32.0f},  // a string that started sharp and settled
      {40.0f, 40.64f, 40.0f}, {40.0f, 40.66f, 41.0f}, {40.0f, 38.9f, 39.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " bent to " << c.bend);
    Settings snap;
    Voice w;
    start_note(w, snap, c.start, false);
    w.main.env = 0.5f;
    w.main.cycle_phase = 0.25f;
    bend_to(w, snap, c.bend);
    EXPECT_NEAR(w.main.target_hz, hz_of(c.played), 1e-4f);
    EXPECT_FLOAT_EQ(w.main.env, 0.5f);
    EXPECT_FLOAT_EQ(w.main.cycle_phase, 0.25f);
  }
}

// What a new note does to a sounding or fading voice.
TEST(VoiceCommands, RestartTailAndLegatoRules) {
  struct Case {
    const char* name;
    bool released;  // the sounding note was released (still audible)
    bool retrigger;
    bool legato;
    bool restart;  // main restarted and the old note moved into the tail
    bool glide;    // only target_hz changed
  };
  const Case cases[] = {
      {"held, retrigger", false, true, false, true, false},
      {"held, no retrigger: jump", false, false, false, false, false},
      {"held, legato", false, true, true, false, true},
      {"held, legato, no retrigger", false, false, true, false, true},
      {"releasing, legato, no retrigger", true, false, true, true, false},
      {"releasing, no retrigger", true, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.retrigger = c.retrigger;
    s.phase = 90.0f;
    Voice v;
    v.main = {0.6f, 50.0f, 50.0f, 0.5f, c.released};
    v.note_peak_rms = 0.3f;
    const VoiceState before = v.main;
    start_note(v, s, 33.0f, c.legato);  // 55 Hz
    if (c.restart) {
      EXPECT_EQ(v.tail_gain, 1.0f);
      EXPECT_EQ(v.tail.cycle_phase, before.cycle_phase);
      EXPECT_EQ(v.tail.env, before.env);
      EXPECT_EQ(v.tail.freq_hz, before.freq_hz);
      EXPECT_EQ(v.main.cycle_phase, 0.25f);
      EXPECT_EQ(v.main.env, 0.0f);
      EXPECT_FALSE(v.main.released);
      EXPECT_FLOAT_EQ(v.main.freq_hz, 55.0f);
    } else {
      EXPECT_EQ(v.tail_gain, 0.0f);
      EXPECT_EQ(v.main.cycle_phase, before.cycle_phase);
      EXPECT_EQ(v.main.env, before.env);
      EXPECT_FLOAT_EQ(v.main.target_hz, 55.0f);
      EXPECT_FLOAT_EQ(v.main.freq_hz, c.glide ? 50.0f : 55.0f);
    }
    // A legato glide is not a new note: the Dynamics reference and the analysis carry on.
    EXPECT_EQ(v.note_peak_rms, c.glide ? 0.3f : 0.0f);
    EXPECT_EQ(v.restart_analysis, !c.glide);
  }
}

TEST(VoiceCommands, SilentVoiceRestartsWithoutTail) {
  Settings s;
  s.retrigger = false;
  Voice v;
  v.main = {0.3f, 50.0f, 50.0f, 0.00005f, false};  // below the audible threshold
  start_note(v, s, 33.0f, true);
  EXPECT_EQ(v.tail_gain, 0.0f);
  EXPECT_EQ(v.main.env, 0.0f);
  EXPECT_EQ(v.main.cycle_phase, 0.0f);
  EXPECT_FLOAT_EQ(v.main.freq_hz, 55.0f);
}

TEST(VoiceCommands, KickRestartKeepsFrequencyAndReferences) {
  Voice v;
  v.main = {0.7f, 50.0f, 60.0f, 1.0f, false};
  v.note_peak_rms = 0.2f;
  kick_restart(v, 180.0f);
  EXPECT_EQ(v.tail_gain, 1.0f);
  EXPECT_EQ(v.tail.cycle_phase, 0.7f);
  EXPECT_EQ(v.main.cycle_phase, 0.5f);
  EXPECT_EQ(v.main.env, 0.0f);
  EXPECT_EQ(v.main.freq_hz, 50.0f);
  EXPECT_EQ(v.main.target_hz, 60.0f);
  EXPECT_EQ(v.note_peak_rms, 0.2f);
  EXPECT_FALSE(v.restart_analysis);

  for (const VoiceState silent :
       {VoiceState{0.7f, 50.0f, 50.0f, 0.0f, false}, VoiceState{0.7f, 50.0f, 50.0f, 0.5f, true}}) {
    Voice w;
    w.main = silent;
    kick_restart(w, 180.0f);
    EXPECT_EQ(w.tail_gain, 0.0f);
    EXPECT_EQ(w.main.cycle_phase, 0.7f);
  }
}

// --- Rendering through the engine --------------------------------------------------------

TEST(VoiceRender, FreshVoiceStaysSilent) {
  Rig r;
  const auto out = r.generated(2000);
  EXPECT_EQ(test::peak(out), 0.0f);
  EXPECT_EQ(r.st().sub.voice.main.env, 0.0f);
  Feedback fb;
  r.engine->write_feedback(fb);
  EXPECT_FALSE(fb.note_valid);
  // The first note attacks from 0 even with Retrigger off.
  Settings s;
  s.retrigger = false;
  r.apply(s);
  r.play(33);
  r.generated(1);
  EXPECT_FLOAT_EQ(r.st().sub.voice.main.env, 1.0f / 96.0f);
}

TEST(VoiceRender, PhaseStartsEveryNoteThere) {
  Settings s;
  s.phase = 90.0f;
  Rig r(kRate, 2, s);
  r.play(33);
  const auto out = r.generated(1);
  // Sine peak (0.25 cycles) times the first attack step times the default level.
  EXPECT_FLOAT_EQ(out[0], std::pow(10.0f, -9.0f / 20.0f) / 96.0f);
}

TEST(VoiceRender, AttackTwoMillisecondsReleaseFifteen) {
  Rig r;
  r.play(33);
  auto& m = r.st().sub.voice.main;
  r.generated(95);
  EXPECT_LT(m.env, 1.0f);
  r.generated(1);
  EXPECT_FLOAT_EQ(m.env, 1.0f);  // 96 frames = 2 ms
  r.generated(100);
  r.release();
  r.generated(719);
  EXPECT_GT(m.env, 0.0f);
  r.generated(1);
  EXPECT_NEAR(m.env, 0.0f, 1e-5f);  // 720 frames = 15 ms (float steps may leave a rounding rest)
  r.generated(2);
  EXPECT_EQ(m.env, 0.0f);
}

TEST(VoiceRender, TailFadesOutInThreeMilliseconds) {
  Rig r;
  r.play(33);
  r.generated(500);
  r.play(45);  // retrigger on: restart
  auto& v = r.st().sub.voice;
  EXPECT_EQ(v.tail_gain, 1.0f);
  const float tail_phase = v.tail.cycle_phase;
  r.generated(1);
  EXPECT_NEAR(v.tail.cycle_phase, tail_phase + 55.0f / kRate, 1e-6f);  // the tail runs on
  r.generated(142);
  EXPECT_GT(v.tail_gain, 0.0f);
  r.generated(2);
  EXPECT_EQ(v.tail_gain, 0.0f);
}

TEST(VoiceRender, GlideReaches95PercentInGlideTime) {
  Settings s;
  s.glide = 60.0f;
  Rig r(kRate, 2, s);
  r.play(33);  // 55 Hz
  r.generated(r.ms(50));
  r.play(45, true);  // 110 Hz, legato
  auto& m = r.st().sub.voice.main;
  const auto frac = [&] { return (m.freq_hz - 55.0f) / 55.0f; };
  r.generated(r.ms(55));
  EXPECT_LT(frac(), 0.95f);
  r.generated(r.ms(5));
  EXPECT_NEAR(frac(), 0.95f, 0.005f);           // 1 - e^-3 after three time constants
  EXPECT_EQ(r.st().sub.voice.tail_gain, 0.0f);  // no restart
}

TEST(VoiceRender, EveryNoteHasTheSamePeakLevel) {
  for (int octave : {-2, 0, 1}) {
    for (float note : {12.0f, 24.0f, 33.0f, 40.0f, 55.0f, 72.0f}) {
      SCOPED_TRACE(testing::Message() << "note " << note << " octave " << octave);
      Settings s;
      s.octave = octave;
      s.level = -15.0f;
      Rig r(kRate, 2, s);
      r.generated(r.ms(200));  // the smoothed level settles
      r.play(note);
      const auto out = r.generated(r.ms(400));
      const float hz = common::dsp::note_to_hz(note + 12.0f * static_cast<float>(octave));
      // Sampling misses the exact crest by at most (pi f / rate)^2 / 2.
      EXPECT_NEAR(test::peak(out, r.ms(5)), std::pow(10.0f, -15.0f / 20.0f), 2e-4f);
      EXPECT_NEAR(test::amplitude_at(out, hz, kRate, r.ms(5)), std::pow(10.0, -15.0 / 20.0), 2e-3);
    }
  }
}

TEST(VoiceRender, DriveKeepsThePeakAndSaturates) {
  Rig plain;
  Settings s;
  s.drive = 100.0f;
  Rig driven(kRate, 2, s);
  plain.play(33);
  driven.play(33);
  const auto a = plain.generated(plain.ms(300));
  const auto b = driven.generated(driven.ms(300));
  const float level = std::pow(10.0f, -9.0f / 20.0f);
  EXPECT_NEAR(test::peak(b), level, 2e-5f);  // tanh(7 x) / tanh(7) keeps 1 at 1
  for (size_t i = 0; i < a.size(); i += 37) {
    SCOPED_TRACE(i);
    const double x = a[i] / level;  // envelope times sine, before the amplitude
    EXPECT_NEAR(b[i], level * std::tanh(7.0 * x) / std::tanh(7.0), 2e-6);
  }
  EXPECT_GT(test::amplitude_at(b, 165.0, kRate, 100), 0.2 * level);  // odd harmonics appear
  EXPECT_LT(test::amplitude_at(a, 165.0, kRate, 100), 1e-4 * level);
}

TEST(VoiceRender, DynamicsFollowsTheLowBandRms) {
  // A DC input sits wholly in the low band and gives a perfectly steady RMS.
  for (float dynamics : {0.0f, 50.0f, 100.0f}) {
    SCOPED_TRACE(dynamics);
    Settings s;
    s.dynamics = dynamics;
    s.mode = Mode::Enhance;
    Rig r(kRate, 2, s);
    float input = 0.5f;
    const auto dc = [&](size_t) { return input; };
    r.run(r.engine->latency() + r.ms(300), dc);  // the delayed path is steady
    r.play(33);
    r.run(r.ms(100), dc);
    const float level = r.level_lin();
    EXPECT_NEAR(r.st().sub.voice.note_peak_rms, 0.5f, 1e-3f);
    const auto steady = r.run(r.ms(100), dc, {true, false, false});
    EXPECT_NEAR(test::peak(steady), level, 2e-4f);
    input = 0.25f;  // half the RMS
    r.run(r.engine->latency() + r.ms(200), dc);
    const auto halved = r.run(r.ms(100), dc, {true, false, false});
    const double expected = (1.0 - dynamics / 100.0) + dynamics / 100.0 * 0.5;
    EXPECT_NEAR(test::db(test::peak(halved) / level), test::db(expected), 0.02);
  }
}

TEST(VoiceRender, SourceChangeReleasesTheSine) {
  Rig r;
  r.play(33);
  r.generated(r.ms(50));  // silence: the tracker itself starts nothing
  r.use_tracker = true;
  Settings s;
  s.source = Source::Note;
  r.apply(s);
  EXPECT_TRUE(r.st().sub.voice.main.released);
  const auto out = r.generated(r.ms(16));
  EXPECT_GT(test::peak(out), 0.1f);
  EXPECT_EQ(r.st().sub.voice.main.env, 0.0f);
  EXPECT_EQ(test::peak(r.generated(100)), 0.0f);
}

TEST(VoiceRender, OctaveAndSnapChangesWaitForTheNextCommand) {
  Settings s;
  s.snap = false;
  Rig r(kRate, 2, s);
  r.play(33.3f);
  r.generated(100);
  const float hz = r.st().sub.voice.main.freq_hz;
  s.octave = 1;
  s.snap = true;
  r.apply(s);
  r.generated(100);
  EXPECT_EQ(r.st().sub.voice.main.freq_hz, hz);
  r.play(33.3f);
  EXPECT_FLOAT_EQ(r.st().sub.voice.main.freq_hz, 110.0f);
}
