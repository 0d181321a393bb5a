#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sarnet/core/engine_rig.h"
#include "sarnet/core/ghost.h"

using namespace sarnet::core;
using test::Rig;

namespace {

// Smooths the gains long enough to reach their targets.
Ghost settled(float rate, const Settings& s, float f, float level) {
  Ghost g(rate);
  g.configure(s);
  for (int i = 0; i < 20000; ++i) g.update(f, level);
  return g;
}

Settings ghost_settings(float amount, float from, float split) {
  Settings s;
  s.ghost = amount;
  s.ghost_from = from;
  s.split = split;
  return s;
}

}  // namespace

TEST(GhostGains, FadeInAboveGhostFrom) {
  // 55 Hz, Ghost from 300 Hz: nothing up to 300 Hz, full 2/k from 300 sqrt 2 = 424 Hz.
  const Ghost g = settled(48000, ghost_settings(100, 300, 90), 55.0f, 0.354813f);
  for (int k = 2; k <= 5; ++k) EXPECT_EQ(g.gain(k), 0.0f) << k;
  EXPECT_NEAR(g.gain(6), 2.0 * std::log2(1.1) * 2.0 / 6.0, 1e-4);  // 0.092
  EXPECT_NEAR(g.gain(7), 2.0 * std::log2(385.0 / 300.0) * 2.0 / 7.0, 1e-4);
  for (int k = 8; k <= 10; ++k) EXPECT_NEAR(g.gain(k), 2.0 / k, 1e-4) << k;
  // Half the amount halves every gain.
  const Ghost half = settled(48000, ghost_settings(50, 300, 90), 55.0f, 0.354813f);
  EXPECT_NEAR(half.gain(9), 1.0 / 9.0, 1e-4);
}

TEST(GhostGains, NeverBelowSplit) {
  const Ghost g = settled(48000, ghost_settings(100, 150, 200), 50.0f, 0.5f);
  EXPECT_EQ(g.start_hz(), 200.0f);
  EXPECT_EQ(g.gain(4), 0.0f);                               // 200 Hz: at F
  EXPECT_NEAR(g.gain(5), 2 * std::log2(1.25) * 0.4, 1e-4);  // 250 Hz
}

TEST(GhostGains, PresentHarmonicsAreSubtracted) {
  // What the patch carries, relative to the sub level, comes off the target.
  const float level = 0.354813f;
  for (double present : {0.0, 0.1, 0.3, 0.5, 1.0}) {
    SCOPED_TRACE(present);
    common::dsp::HarmonicMeter meter(48000);
    const auto third = [&](size_t i) {
      return static_cast<float>(present * level *
                                std::sin(2 * std::numbers::pi * 300.0 * static_cast<double>(i) / 48000.0));
    };
    for (size_t i = 0; i < meter.window_length(); ++i) meter.step(third(i), 100.0f);
    Ghost g(48000);
    g.configure(ghost_settings(100, 150, 90));
    g.take_levels(meter);
    EXPECT_NEAR(g.present(3), present * level, 1e-4);
    for (int i = 0; i < 20000; ++i) g.update(100.0f, level);
    EXPECT_NEAR(g.gain(3), std::max(2.0 / 3.0 - present, 0.0), 1e-3);
    EXPECT_NEAR(g.gain(4), 0.5, 1e-4);  // untouched harmonics keep their target
  }
}

TEST(GhostGains, HarmonicsAtOrAboveGuardAreCut) {
  Settings s = ghost_settings(100, 150, 90);
  const Ghost low = settled(8000, s, 100.0f, 0.3f);  // up to 1 kHz: all below 3600 Hz
  for (int k = 2; k <= 10; ++k) EXPECT_GT(low.gain(k), 0.1f) << k;
  const Ghost high = settled(8000, s, 400.0f, 0.3f);
  EXPECT_NEAR(high.gain(8), 0.25f, 1e-4f);  // 3200 Hz
  EXPECT_EQ(high.gain(9), 0.0f);            // 3600 Hz
  EXPECT_EQ(high.gain(10), 0.0f);
}

TEST(GhostGains, DecayWithTenMillisecondsWhenOff) {
  Ghost g = settled(48000, ghost_settings(100, 150, 90), 100.0f, 0.3f);
  const float start = g.gain(2);
  for (int i = 0; i < 480; ++i) g.update(0.0f, 0.3f);  // no note: target 0
  EXPECT_NEAR(g.gain(2), start * std::exp(-1.0), 2e-3);
  for (int i = 0; i < 20000; ++i) g.update(0.0f, 0.3f);
  EXPECT_FALSE(g.sounding());
  EXPECT_EQ(g.wave(0.5f, 0.8f), 0.0f);
}

TEST(GhostWave, RecurrenceMatchesTheDirectSum) {
  Ghost g = settled(48000, ghost_settings(100, 150, 90), 60.0f, 0.3f);
  ASSERT_TRUE(g.sounding());
  for (int i = 0; i < 1000; ++i) {
    const float phase = static_cast<float>(i) / 1000.0f;
    const float x = 2.0f * std::numbers::pi_v<float> * phase;
    double direct = 0;
    for (int k = 2; k <= 10; ++k) {
      const double kp = static_cast<double>(k) * phase;
      if (g.gain(k) > Ghost::kSilentGain) direct += g.gain(k) * std::sin(2 * std::numbers::pi * (kp - std::floor(kp)));
    }
    ASSERT_NEAR(g.wave(std::sin(x), std::cos(x)), direct, 2e-5) << phase;
  }
}

// --- Through the engine -------------------------------------------------------------------

TEST(GhostEngine, AddsPhaseLockedHarmonicsAtTheSubLevel) {
  Settings s = ghost_settings(100, 150, 90);
  s.snap = false;
  Rig r(48000, 2, s);
  r.play(common::dsp::hz_to_note(100.0f));
  const auto out = r.generated(r.ms(500));
  const double level = r.level_lin();
  const size_t from = r.ms(100);
  EXPECT_NEAR(test::amplitude_at(out, 100, 48000, from) / level, 1.0, 2e-3);
  EXPECT_NEAR(test::amplitude_at(out, 200, 48000, from) / level, 2 * std::log2(200.0 / 150.0), 2e-3);
  EXPECT_NEAR(test::amplitude_at(out, 500, 48000, from) / level, 2.0 / 5.0, 2e-3);
  EXPECT_NEAR(test::amplitude_at(out, 1000, 48000, from) / level, 2.0 / 10.0, 2e-3);
  // Drive saturates the sine only: it adds odd harmonics, and the even ones, which come
  // from the ghost alone, stay exactly as they were.
  Settings d = s;
  d.drive = 100;
  Rig driven(48000, 2, d);
  driven.play(common::dsp::hz_to_note(100.0f));
  const auto dout = driven.generated(driven.ms(500));
  for (double hz : {200.0, 400.0, 800.0}) {
    SCOPED_TRACE(hz);
    EXPECT_NEAR(test::amplitude_at(dout, hz, 48000, from), test::amplitude_at(out, hz, 48000, from), 1e-5);
  }
  EXPECT_GT(test::amplitude_at(dout, 300, 48000, from), test::amplitude_at(out, 300, 48000, from) + 0.05);
}

TEST(GhostEngine, ExistingThirdHarmonicGetsNoGhost) {
  Settings s = ghost_settings(100, 150, 90);
  s.snap = false;
  s.mode = Mode::Enhance;
  Rig r(48000, 2, s);
  const double level = r.level_lin();
  const auto input = test::tone(300, level / 0.992, 48000);  // the high band at the sub level
  r.run(r.engine->latency(), input);
  r.play(common::dsp::hz_to_note(100.0f));
  r.run(r.ms(300), input);
  const Ghost& g = r.st().ghost;
  EXPECT_NEAR(g.present(3) / level, 1.0, 0.02);
  EXPECT_LT(g.gain(3), 1e-4f);
  EXPECT_NEAR(g.gain(4), 0.5f, 0.01f);
  Feedback fb;
  r.engine->write_feedback(fb);
  EXPECT_NEAR(fb.present_db[1], 0.0f, 0.2f);
  EXPECT_LT(fb.present_db[0], -90.0f);  // only leakage at harmonic 2
  EXPECT_NEAR(fb.ghost_db[2], test::db(0.5), 0.1);
  EXPECT_LT(fb.ghost_db[1], -80.0f);
}

TEST(GhostEngine, NoteCommandDiscardsTheWindow) {
  Settings s = ghost_settings(100, 150, 90);
  s.snap = false;
  s.mode = Mode::Enhance;
  Rig r(48000, 2, s);
  const auto input = test::tone(200, 0.1, 48000);
  const float high = 0.1f * 0.9605f;  // the fourth-order high band at 200 Hz, split 90 Hz
  r.run(r.engine->latency() + 1000, input);
  const float note = common::dsp::hz_to_note(100.0f);
  r.play(note);
  // The first levels of the note arrive exactly one window (60 ms) after it starts.
  r.run(2879, input);
  EXPECT_EQ(r.st().ghost.present(2), 0.0f);
  r.run(1, input);
  EXPECT_NEAR(r.st().ghost.present(2), high, 0.001f);
  // A note command in the middle of the next window discards it and the levels.
  r.run(1000, input);
  r.play(note);
  r.run(1, input);
  EXPECT_EQ(r.st().ghost.present(2), 0.0f);
  EXPECT_EQ(r.st().meter.pos(), 1u);
  r.run(2879, input);
  EXPECT_NEAR(r.st().ghost.present(2), high, 0.001f);
}

TEST(GhostEngine, ZeroGhostGoesSilentButMeterKeepsMeasuring) {
  Settings s = ghost_settings(100, 150, 90);
  s.snap = false;
  Rig r(48000, 2, s);
  r.play(common::dsp::hz_to_note(100.0f));
  r.generated(r.ms(100));
  ASSERT_TRUE(r.st().ghost.sounding());
  s.ghost = 0;
  r.apply(s);
  r.run(r.engine->latency() + r.ms(200), test::tone(300, 0.2, 48000));
  EXPECT_FALSE(r.st().ghost.sounding());
  EXPECT_NEAR(r.st().meter.level_db(3), test::db(0.2 * 0.992), 0.05);
  const auto out = r.generated(r.ms(200));
  EXPECT_LT(test::amplitude_at(out, 200, 48000), 1e-5);  // window leakage of the sine only
}
