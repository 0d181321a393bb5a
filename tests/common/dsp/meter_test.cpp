#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/dsp/meter/harmonic_meter.h"
#include "common/dsp/filters/svf.h"

using common::dsp::HarmonicMeter;

namespace {

double sine(double hz, double amp, double rate, size_t i) {
  return amp * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate + 0.3);
}

// Feeds one whole window of `signal` at fundamental f0; returns whether the window reported.
template <class F>
bool run_window(HarmonicMeter& m, float f0, F signal) {
  bool done = false;
  for (uint64_t i = 0; i < m.window_length(); ++i) done = m.step(static_cast<float>(signal(i)), f0);
  return done;
}

}  // namespace

TEST(HarmonicMeter, WindowIsSixtyMilliseconds) {
  EXPECT_EQ(HarmonicMeter(48000).window_length(), 2880u);
  EXPECT_EQ(HarmonicMeter(44100).window_length(), 2646u);
  EXPECT_EQ(HarmonicMeter(8000).window_length(), 480u);
}

TEST(HarmonicMeter, ReadsThePeakAmplitudeOfEachHarmonic) {
  const float rate = 48000;
  HarmonicMeter m(rate);
  // 100 Hz fundamental: every harmonic has a whole number of cycles in the window.
  const auto signal = [&](size_t i) { return sine(300, 0.25, rate, i) + sine(700, 0.01, rate, i); };
  EXPECT_TRUE(run_window(m, 100, signal));
  EXPECT_NEAR(m.level_db(3), 20 * std::log10(0.25), 0.01);
  EXPECT_NEAR(m.level_db(7), -40.0, 0.01);
  for (int k : {1, 2, 4, 5, 6, 8, 20, 32}) {
    SCOPED_TRACE(k);
    EXPECT_LT(m.level_db(k), -100.0f);  // Hann leakage two bins away is negligible
  }
}

TEST(HarmonicMeter, HarmonicsNearNyquistAndNoNoteAreNotMeasured) {
  const float rate = 48000;
  HarmonicMeter m(rate);
  const auto signal = [&](size_t i) {
    return sine(1000, 0.5, rate, i) + sine(21000, 0.1, rate, i) + sine(22000, 0.1, rate, i);
  };
  EXPECT_TRUE(run_window(m, 1000, signal));
  EXPECT_NEAR(m.level_db(1), 20 * std::log10(0.5), 0.01);
  EXPECT_NEAR(m.level_db(21), -20.0, 0.01);         // 21 kHz < 0.45 rate
  EXPECT_EQ(m.level_db(22), HarmonicMeter::kNone);  // 22 kHz >= 21.6 kHz
  EXPECT_EQ(m.level_db(32), HarmonicMeter::kNone);

  EXPECT_FALSE(run_window(m, 0, signal));  // no note: nothing reported, levels cleared
  for (int k = 1; k <= HarmonicMeter::kBins; ++k) EXPECT_EQ(m.level_db(k), HarmonicMeter::kNone);
}

// A meter asked for the lower harmonics only measures those the same way as a full one.
TEST(HarmonicMeter, ATopHarmonicLeavesTheHigherOnesUnmeasured) {
  const float rate = 48000;
  HarmonicMeter full(rate), low(rate, 10);
  const auto signal = [&](size_t i) {
    return sine(110, 0.3, rate, i) + sine(550, 0.1, rate, i) + sine(1210, 0.2, rate, i);
  };
  EXPECT_TRUE(run_window(full, 55, signal));
  EXPECT_TRUE(run_window(low, 55, signal));
  for (int k = 1; k <= HarmonicMeter::kBins; ++k) {
    SCOPED_TRACE(k);
    if (k <= 10)
      EXPECT_EQ(low.level_db(k), full.level_db(k));
    else
      EXPECT_EQ(low.level_db(k), HarmonicMeter::kNone);
  }
  EXPECT_NEAR(full.level_db(22), 20 * std::log10(0.2), 0.01);  // 1210 Hz is harmonic 22 of 55 Hz
}

TEST(HarmonicMeter, FundamentalIsFrozenForTheWindowAndRestartDiscardsIt) {
  const float rate = 48000;
  HarmonicMeter m(rate);
  const auto signal = [&](size_t i) { return sine(200, 0.5, rate, i); };
  for (int i = 0; i < 1000; ++i) m.step(static_cast<float>(signal(static_cast<size_t>(i))), 100);
  EXPECT_EQ(m.f0(), 100.0f);
  m.step(0.0f, 50);  // a new fundamental mid-window is ignored
  EXPECT_EQ(m.f0(), 100.0f);
  m.restart();
  EXPECT_EQ(m.pos(), 0u);
  EXPECT_EQ(m.level_db(2), HarmonicMeter::kNone);
  EXPECT_TRUE(run_window(m, 50, signal));
  EXPECT_EQ(m.f0(), 50.0f);
  EXPECT_NEAR(m.level_db(4), 20 * std::log10(0.5), 0.01);  // 200 Hz is harmonic 4 of 50 Hz
}

TEST(Svf, ButterworthMagnitudes) {
  const float rate = 48000, fc = 1000;
  const struct {
    const char* name;
    common::dsp::SvfCoefs c;
    bool low;
  } kinds[] = {{"low-pass", common::dsp::design_svf_lowpass(rate, fc, 0.7071068f), true},
               {"high-pass", common::dsp::design_svf_highpass(rate, fc, 0.7071068f), false}};
  for (const auto& k : kinds) {
    for (double hz : {100.0, 500.0, 1000.0, 2000.0, 8000.0}) {
      SCOPED_TRACE(testing::Message() << k.name << " " << hz);
      common::dsp::Svf f;
      f.c = k.c;
      double e_in = 0, e_out = 0;
      for (size_t i = 0; i < 96000; ++i) {
        const float x = static_cast<float>(sine(hz, 0.5, rate, i));
        const float y = f.step(x);
        if (i < 48000) continue;
        e_in += static_cast<double>(x) * x;
        e_out += static_cast<double>(y) * y;
      }
      // Bilinear transform: the analog Butterworth at the prewarped frequency.
      const double r = std::tan(std::numbers::pi * hz / rate) / std::tan(std::numbers::pi * fc / rate);
      const double want = k.low ? 1.0 / std::sqrt(1 + std::pow(r, 4)) : std::pow(r, 2) / std::sqrt(1 + std::pow(r, 4));
      EXPECT_NEAR(10 * std::log10(e_out / e_in), 20 * std::log10(want), 0.02);
    }
  }
}

TEST(Svf, ClearKeepsCoefficients) {
  common::dsp::Svf f;
  f.c = common::dsp::design_svf_highpass(48000, 400, 0.541f);
  for (int i = 0; i < 10; ++i) f.step(1.0f);
  EXPECT_NE(f.ic1, 0.0f);
  f.clear();
  EXPECT_EQ(f.ic1, 0.0f);
  EXPECT_EQ(f.ic2, 0.0f);
  EXPECT_FLOAT_EQ(f.c.m1, -1.0f / 0.541f);
  EXPECT_EQ(f.step(0.0f), 0.0f);
}
