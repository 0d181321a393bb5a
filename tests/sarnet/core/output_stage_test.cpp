#include <gtest/gtest.h>

#include <cmath>

#include "common/dsp/pitch/pitch.h"
#include "sarnet/core/engine_rig.h"
#include "sarnet/core/output_stage.h"

using namespace sarnet::core;
using test::Rig;

namespace {

constexpr float kRate = 48000.0f;
constexpr double kLow = 20.0, kHigh = 1000.0, kSub = 55.0;  // input low, input high, the sine
constexpr double kA = 0.3;

// Fourth-order Linkwitz-Riley magnitudes at the default 90 Hz split.
double lr_low(double hz, double split = 90.0) { return 1.0 / (1.0 + std::pow(hz / split, 4)); }
double lr_high(double hz, double split = 90.0) { return 1.0 - lr_low(hz, split); }

struct MixReading {
  double low, high, sub;  // output amplitudes at the three frequencies
};

// Input: a 20 Hz tone below the split and a 1 kHz tone above it, both kA; optionally a note.
MixReading read_mix(Settings s, bool note, MonitorFlags flags = {}, bool fallback = false) {
  Rig r(kRate, 2, s);
  const auto in = [](size_t i) { return test::tone(kLow, kA, kRate)(i) + test::tone(kHigh, kA, kRate)(i); };
  r.run(r.engine->latency() + r.ms(400), in, flags);  // controls settled
  if (note) r.play(33);
  // Only the Audio source falls back: the engine is told it is, while its tracker stays on
  // MIDI and idle, so the latch set here holds.
  if (fallback) r.st().settings.source = Source::Audio;
  r.st().sub.fallback_latched = fallback;
  r.run(r.ms(100), in, flags);
  const auto out = r.run(r.ms(500), in, flags);
  return {test::amplitude_at(out, kLow, kRate) / kA, test::amplitude_at(out, kHigh, kRate) / kA,
          test::amplitude_at(out, kSub, kRate)};
}

}  // namespace

TEST(OutputMix, ReplaceKeepEnhanceSoloBypass) {
  const double level = std::pow(10.0, -9.0 / 20.0);
  struct Case {
    const char* name;
    Mode mode;
    float keep;
    bool note;
    bool solo;
    bool bypass;
    float output_db;
    bool fallback;
    double low, high, sub;
  };
  const Case cases[] = {
      {"replace, clear note", Mode::Replace, 0, true, false, false, 0, false, lr_high(kLow), 1, level},
      {"replace, keep 100", Mode::Replace, 100, true, false, false, 0, false, 1, 1, level},
      {"replace, keep 50", Mode::Replace, 50, true, false, false, 0, false,
       std::hypot(0.5 * lr_low(kLow), lr_high(kLow)), 1, level},
      {"replace, no note", Mode::Replace, 0, false, false, false, 0, false, lr_high(kLow), 1, 0},
      {"replace, fallback", Mode::Replace, 0, true, false, false, 0, true, 1, 1, 0},
      {"enhance", Mode::Enhance, 0, true, false, false, 0, false, 1, 1, level},
      {"enhance, no note", Mode::Enhance, 0, false, false, false, 0, false, 1, 1, 0},
      {"solo", Mode::Enhance, 100, true, true, false, 0, false, 0, 0, level},
      {"output +12", Mode::Replace, 0, true, false, false, 12, false, 3.98107 * lr_high(kLow), 3.98107,
       3.98107 * level},
      {"bypass, output +12", Mode::Replace, 0, true, false, true, 12, false, 1, 1, 0},
      {"bypass with solo", Mode::Replace, 0, true, true, true, 0, false, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.mode = c.mode;
    s.keep = c.keep;
    s.bypass = c.bypass;
    s.output = c.output_db;
    const MixReading m = read_mix(s, c.note, {c.solo, false, false}, c.fallback);
    EXPECT_NEAR(m.low, c.low, 0.003 * std::max(1.0, c.low));
    EXPECT_NEAR(m.high, c.high, 0.003 * std::max(1.0, c.high));
    EXPECT_NEAR(m.sub, c.sub, 0.003 * std::max(1.0, c.sub));
  }
}

TEST(OutputMix, BypassFadesWithTenMilliseconds) {
  Rig r;
  Settings s;
  s.bypass = true;
  r.apply(s);
  r.run(480);
  EXPECT_NEAR(r.st().output.controls.bypass_mix, 1.0 - std::exp(-1.0), 1e-3);
  s.bypass = false;
  r.apply(s);
  const float from = r.st().output.controls.bypass_mix;
  r.run(480);
  EXPECT_NEAR(r.st().output.controls.bypass_mix, from * std::exp(-1.0), 1e-3);
}

TEST(OutputMix, PhoneIsAMonoHighPassAt400Hz) {
  struct Case {
    float rate;
    double hz;
    double db;
  };
  // Fourth-order Butterworth at 400 Hz: 100 Hz is (1/4)^4 = -48.2 dB down.
  const Case cases[] = {
      {48000, 100, -48.16}, {48000, 1000, -0.07}, {48000, 400, -3.01}, {8000, 1000, 0.0}, {8000, 3600, -3.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz: " << c.hz);
    Settings s;
    s.bypass = true;  // the dry signal, so only the phone filter shapes it
    Rig r(c.rate, 2, s);
    const MonitorFlags phone{false, true, false};
    const auto tone = test::tone(c.hz, 0.5, c.rate);
    const size_t settle = r.engine->latency() + r.ms(300);
    std::vector<float> left, right;
    for (size_t i = 0; i < settle + r.ms(500); ++i) {
      const Frame f = r.step(tone(i), -0.2f * tone(i), 0, phone);  // different channels
      if (i < settle) continue;
      left.push_back(f.l);
      right.push_back(f.r);
    }
    EXPECT_EQ(left, right);  // one mono signal on both outputs
    EXPECT_NEAR(test::db(test::amplitude_at(left, c.hz, c.rate) / (0.5 * 0.4)), c.db, 0.3);
  }
  const OutputStage low(8000, 2);
  EXPECT_EQ(low.phone[2].c.g1, common::dsp::design_svf_lowpass(8000, 3600, 0.707f).g1);
}

TEST(OutputMeters, ReadThePeakLevelOfASine) {
  Settings s;
  s.level = -12;
  Rig r(kRate, 2, s);
  r.play(33);
  r.run(r.engine->latency() + r.ms(1500), test::tone(40, 0.25, kRate));
  Feedback fb;
  r.engine->write_feedback(fb);
  EXPECT_NEAR(fb.new_sub_db, -12.0f, 0.05f);
  EXPECT_NEAR(fb.low_band_db, test::db(0.25 * lr_low(40)), 0.05);
  r.engine->reset();
  r.engine->write_feedback(fb);
  EXPECT_EQ(fb.low_band_db, 10.0f * std::log10(1e-12f) + 3.01f);  // floored
}

TEST(OutputScope, TriggersOnARisingZeroCrossing) {
  OutputStage o(kRate, 2);
  ASSERT_EQ(o.decimation, 11u);
  EXPECT_EQ(OutputStage(44100, 2).decimation, 10u);
  // Silence: zeros are not below 0, so the oldest 256 points are shown.
  o.scope_pos = 77;
  EXPECT_EQ(o.scope_trigger(), 77u);
  o.scope_pos = 0;
  // 600 points: the low scope holds the point number, the generated one a sine of period 40
  // points that rises through zero at points 25 + 40 m.
  for (int p = 0; p < 600; ++p)
    for (uint32_t d = 0; d < o.decimation; ++d)
      o.meter(static_cast<float>(p), 0.0f, static_cast<float>(std::sin(2 * 3.14159265 * (p - 25 + 0.5) / 40.0)));
  ASSERT_EQ(o.scope_pos, 600u % 512u);
  // The newest 256 points start at point 344; the search goes back from there (so the
  // crossing at 345 is not taken) and stops at 305.
  EXPECT_EQ(o.scope_trigger(), 305u);
  Feedback fb;
  o.fill_feedback(fb);
  for (size_t j = 0; j < 256; ++j) ASSERT_EQ(fb.scope_low_band[j], static_cast<float>(305 + j)) << j;
  EXPECT_GE(fb.scope_new[0], 0.0f);
  EXPECT_LT(o.scope_gen[304], 0.0f);
  EXPECT_NEAR(fb.scope_span_ms, 256.0f * 11.0f / 48.0f, 1e-3f);
  // Reset clears the contents and keeps the position.
  o.reset();
  EXPECT_EQ(o.scope_pos, 88u);
  EXPECT_EQ(o.scope_trigger(), 88u);
}

// Before the first snapshot the editor shows the record's defaults: nothing measured yet.
TEST(Feedback, DefaultsMeanNothingMeasured) {
  const Feedback fb;
  EXPECT_EQ(fb.low_band_db, -120.0f);
  EXPECT_EQ(fb.new_sub_db, -120.0f);
  for (int h = 0; h < kGhostHarmonics; ++h) {
    EXPECT_EQ(fb.present_db[h], -120.0f) << h;
    EXPECT_EQ(fb.ghost_db[h], -120.0f) << h;
  }
  EXPECT_TRUE(std::isnan(fb.last_sum_db));
  for (float m : fb.audition_sum_db) EXPECT_TRUE(std::isnan(m));
  EXPECT_EQ(fb.ghost_start_hz, 300.0f);
  EXPECT_EQ(fb.last_offset_ms, 0.0f);
  EXPECT_EQ(fb.scope_span_ms, 60.0f);
  EXPECT_EQ(fb.latency_samples, 0u);
  EXPECT_EQ(fb.sample_rate, 48000.0f);
  EXPECT_FALSE(fb.note_valid);
  EXPECT_FALSE(fb.fallback);
}

TEST(Feedback, CarriesEveryField) {
  Settings s;
  s.ghost = 100;
  s.ghost_from = 150;
  s.split = 120;
  s.kick_lock = true;
  s.kick_offset = -5;
  s.snap = false;
  Rig r(kRate, 2, s);
  r.play(common::dsp::hz_to_note(50.0f));  // whole cycles of every harmonic in a window
  r.run(500);
  r.step(0, 0, 0.8f);
  r.run(r.engine->latency() + r.ms(300), test::tone(400, 0.2, kRate));  // gains settled
  Feedback fb;
  r.engine->write_feedback(fb);
  EXPECT_TRUE(fb.note_valid);
  EXPECT_NEAR(fb.note_hz, 50.0f, 1e-4f);
  EXPECT_EQ(fb.note_midi, 31);  // 31.45
  EXPECT_FALSE(fb.fallback);
  EXPECT_EQ(fb.latency_samples, 3888u);
  EXPECT_EQ(fb.sample_rate, 48000.0f);
  EXPECT_EQ(fb.ghost_start_hz, 150.0f);  // max(ghost_from, split)
  EXPECT_EQ(fb.kick_count, 1u);
  EXPECT_EQ(fb.last_offset_ms, -5.0f);
  EXPECT_FALSE(std::isnan(fb.last_sum_db));
  for (float m : fb.audition_sum_db) EXPECT_TRUE(std::isnan(m));
  EXPECT_NEAR(fb.scope_span_ms, 58.667f, 1e-3f);
  const float level = r.level_lin();
  // Harmonic 8 (400 Hz) is present in the input at 0.2 (minus the high band's tiny loss).
  EXPECT_NEAR(fb.present_db[6], test::db(0.2 * lr_high(400, 120) / level), 0.02);
  EXPECT_LT(fb.ghost_db[6], -80.0f);                 // present above its target 0.25: no ghost
  EXPECT_NEAR(fb.ghost_db[8], test::db(0.2), 0.05);  // harmonic 10 at full 2 / 10
  EXPECT_EQ(fb.ghost_db[0], -120.0f);                // 100 Hz is below 150 Hz
  EXPECT_EQ(fb.present_db[0], -120.0f);

  // 27.5 Hz is key 21; a released note is not shown.
  r.play(21);
  r.run(10);
  r.engine->write_feedback(fb);
  EXPECT_EQ(fb.note_midi, 21);
  r.release();
  r.run(1);
  r.engine->write_feedback(fb);
  EXPECT_FALSE(fb.note_valid);
  EXPECT_EQ(fb.note_hz, 0.0f);
  // Falling back hides the note too (only the Audio source falls back; the tracker stays idle).
  r.play(33);
  r.st().settings.source = Source::Audio;
  r.st().sub.fallback_latched = true;
  r.run(10);
  r.engine->write_feedback(fb);
  EXPECT_TRUE(fb.fallback);
  EXPECT_FALSE(fb.note_valid);
}
