/*
 * Pins what validate and Engine::create accept and refuse, including which error wins when several
 * apply. validate returns null for an acceptable record and otherwise one error text, while create
 * returns either an engine or an error text. The later tests use created engines to check latency
 * across sample rates and to show that apply_settings leaves the stored record alone when it
 * refuses a new one.
 */
#include "sarnet/core/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sarnet/core/engine.h"

using namespace sarnet::core;

TEST(Settings, DefaultsAreValid) { EXPECT_EQ(validate(Settings{}), nullptr); }

TEST(Settings, FirstFailureWins) {
  Settings s;
  // Two faults at once: the note error comes back although level is NaN, so the note check
  // precedes the finiteness check.
  s.pitch.note = 73;
  s.level = NAN;
  EXPECT_STREQ(validate(s), "Note out of range");
  s.pitch.note = 29;
  s.split = 500;
  EXPECT_STREQ(validate(s), "non-finite setting");  // NaN is reported before the range
  s.level = -9;
  EXPECT_STREQ(validate(s), "setting out of range");
  // With split valid again, kick_offset is the only fault; infinity also exceeds its upper bound
  // of 30, yet is reported as non-finite.
  s.split = 90;
  s.kick_offset = INFINITY;
  EXPECT_STREQ(validate(s), "non-finite setting");
}

TEST(Settings, RangeBoundsAreInclusive) {
  const struct {
    const char* name;
    // Changes one field of a fresh default record, so a refusal can only come from that field.
    std::function<void(Settings&)> set;
    bool ok;
  } cases[] = {
      {"octave -2", [](Settings& s) { s.octave = -2; }, true},
      {"octave 1", [](Settings& s) { s.octave = 1; }, true},
      {"octave -3", [](Settings& s) { s.octave = -3; }, false},
      {"octave 2", [](Settings& s) { s.octave = 2; }, false},
      {"output -12", [](Settings& s) { s.output = -12; }, true},
      {"output 12", [](Settings& s) { s.output = 12; }, true},
      {"output 12.01", [](Settings& s) { s.output = 12.01f; }, false},
      {"level 0", [](Settings& s) { s.level = 0; }, true},
      {"level 0.1", [](Settings& s) { s.level = 0.1f; }, false},
      {"split 39.9", [](Settings& s) { s.split = 39.9f; }, false},
      {"ghost_from 600", [](Settings& s) { s.ghost_from = 600; }, true},
      {"phase 360", [](Settings& s) { s.phase = 360; }, true},
      {"gate -19", [](Settings& s) { s.gate = -19; }, false},
      {"kick_release 9", [](Settings& s) { s.kick_release = 9; }, false},
      {"kick_offset -30", [](Settings& s) { s.kick_offset = -30; }, true},
      {"kick_offset 30.5", [](Settings& s) { s.kick_offset = 30.5f; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    c.set(s);
    if (c.ok)
      EXPECT_EQ(validate(s), nullptr);
    else
      EXPECT_STREQ(validate(s), "setting out of range");
  }
}

TEST(EngineCreate, RefusesRatesAndChannelsRateFirst) {
  EXPECT_NE(Engine::create(8000, 1).engine, nullptr);
  EXPECT_NE(Engine::create(768000, 2).engine, nullptr);
  EXPECT_STREQ(Engine::create(7999, 2).error, "unsupported sample rate");
  EXPECT_STREQ(Engine::create(768001, 2).error, "unsupported sample rate");
  // NaN compares false against both limits, so a plain below-or-above test would let it through.
  EXPECT_STREQ(Engine::create(NAN, 2).error, "unsupported sample rate");
  EXPECT_STREQ(Engine::create(48000, 0).error, "unsupported channel count");
  EXPECT_STREQ(Engine::create(48000, 3).error, "unsupported channel count");
  EXPECT_STREQ(Engine::create(1000, 3).error, "unsupported sample rate");
}

TEST(EngineCreate, LookaheadFollowsTheTrackerWindow) {
  const struct {
    float rate;
    // In samples, and not strictly proportional to the rate: 88200 Hz gives 7163, not twice the
    // 3585 of 44100 Hz.
    uint64_t lookahead;
  } cases[] = {{44100, 3585}, {48000, 3888}, {88200, 7163}, {96000, 7776}, {192000, 15552}, {8000, 651}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(Engine::create(c.rate, 2).engine->latency(), c.lookahead);
  }
  // about 81 ms at every supported rate
  for (float rate = 8000; rate <= 768000; rate *= 1.37f) {
    // For example, 3888 samples at 48000 Hz are exactly 81 ms.
    const double ms = static_cast<double>(Engine::create(rate, 1).engine->latency()) / rate * 1000.0;
    EXPECT_NEAR(ms, 81.0, 3.0) << rate;
  }
}

TEST(EngineSettings, RefusedRecordKeepsThePrevious) {
  auto e = Engine::create(48000, 2).engine;
  Settings s;
  // Differs from the default of -9, so the last check can tell a kept record from one reset to
  // defaults.
  s.level = -20;
  ASSERT_EQ(e->apply_settings(s), nullptr);
  s.level = -40;
  EXPECT_STREQ(e->apply_settings(s), "setting out of range");
  EXPECT_EQ(e->settings().level, -20.0f);
}
