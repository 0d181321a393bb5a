/*
 * Checks the band split in three layers: a bare crossover, the delay ring, and an engine running
 * inside the rig. The crossover is compared with design formulas worked out here in double
 * precision, then measured with steady sines through a shared helper that returns band levels and
 * the phase sense of their sum. The engine tests step frames to check latency, bypass and channel
 * separation, and compare filter coefficients and states held in the engine before and after a
 * settings change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/dsp/filters/delay_ring.h"
#include "sarnet/core/crossover.h"
#include "sarnet/core/engine_rig.h"

using namespace sarnet::core;
using test::Rig;

namespace {

// Runs a sine through a fresh crossover; returns the steady amplitudes of low, high and their
// sum, and the sum's correlation with the input (-1 = inverted).
struct BandReading {
  // Amplitudes are ratios to the input's 0.5, so 1.0 means unity gain. The correlation lies
  // between -1 and 1 whatever the level.
  double low, high, sum, sum_vs_input;
};
BandReading read_bands(float rate, float split, float hz) {
  Crossover x;
  x.design(rate, split);
  // The first second is run but not recorded, so the filters' start-up transient stays out of the
  // readings.
  const size_t settle = static_cast<size_t>(rate);  // one second
  const size_t n = static_cast<size_t>(rate);
  std::vector<float> low(n), high(n), sum(n), in(n);
  const auto tone = test::tone(hz, 0.5, rate);
  for (size_t i = 0; i < settle + n; ++i) {
    const Bands b = x.split_sample(tone(i));
    if (i < settle) continue;
    in[i - settle] = tone(i);
    low[i - settle] = b.low;
    high[i - settle] = b.high;
    sum[i - settle] = b.low + b.high;
  }
  // Normalised correlation: the dot product over the square root of both energies. The recorded
  // second holds whole periods of a whole-hertz tone, so no partial cycle skews it. A sum equal to
  // the input gives 1, a quarter-cycle shift 0, an inverted copy -1.
  double dot = 0, e_in = 0, e_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    dot += static_cast<double>(in[i]) * sum[i];
    e_in += static_cast<double>(in[i]) * in[i];
    e_sum += static_cast<double>(sum[i]) * sum[i];
  }
  return {test::amplitude_at(low, hz, rate) / 0.5, test::amplitude_at(high, hz, rate) / 0.5,
          test::amplitude_at(sum, hz, rate) / 0.5, dot / std::sqrt(e_in * e_sum)};
}

}  // namespace

TEST(Crossover, CoefficientsAreCookbookButterworth) {
  const struct { float rate, split; } cases[] = {{48000, 90}, {44100, 40}, {8000, 200}, {768000, 40}, {96000, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, split " << c.split);
    Crossover x;
    x.design(c.rate, c.split);
    const double w = 2 * std::numbers::pi * c.split / c.rate;
    // In the cookbook alpha is sin(w) / (2Q); with the Butterworth Q of 1/sqrt(2) that becomes
    // sin(w) / sqrt(2).
    const double alpha = std::sin(w) / std::sqrt(2.0), a0 = 1 + alpha, cw = std::cos(w);
    const double lp[] = {(1 - cw) / 2 / a0, (1 - cw) / a0, (1 - cw) / 2 / a0, -2 * cw / a0, (1 - alpha) / a0};
    const double hp[] = {(1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0, -2 * cw / a0, (1 - alpha) / a0};
    for (int s = 0; s < 4; ++s) {
      const auto& k = x.sections[static_cast<size_t>(s)].c;
      // Sections 0 and 1 are the low-pass pair, 2 and 3 the high-pass pair; two equal second-order
      // sections in series give the fourth-order slope.
      const double* want = s < 2 ? lp : hp;
      const float got[] = {k.b0, k.b1, k.b2, k.a1, k.a2};
      for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(got[i], want[i], 2e-6 * std::max(1.0, std::fabs(want[i]))) << s << "/" << i;
      // Stable: both poles inside the unit circle.
      EXPECT_LT(k.a2, 1.0f);
      // Together with a2 below 1 this is the stability triangle for a second-order section. a1
      // comes close to -2 at low splits, so a small coefficient error could break it.
      EXPECT_LT(std::fabs(k.a1), 1.0f + k.a2);
    }
  }
}

TEST(Crossover, BandsSumToAnAllPass) {
  for (float hz : {20.0f, 45.0f, 90.0f, 180.0f, 1000.0f, 5000.0f}) {
    SCOPED_TRACE(hz);
    const BandReading r = read_bands(48000, 90, hz);
    EXPECT_NEAR(test::db(r.sum), 0.0, 0.01);
  }
  // Fourth-order slopes: an octave away from the split the far band is about 24 dB down.
  EXPECT_NEAR(test::db(read_bands(48000, 90, 180).low), test::db(1.0 / 17.0), 0.1);
  // The far band's gain is 1 / (1 + r^4), with r the frequency ratio to the split. One octave
  // gives r = 2, so 1/17, or -24.6 dB.
  EXPECT_NEAR(test::db(read_bands(48000, 90, 45).high), test::db(1.0 / 17.0), 0.1);
}

TEST(Crossover, EachBandIsMinus6DbAtTheSplit) {
  for (float split : {40.0f, 90.0f, 200.0f}) {
    SCOPED_TRACE(split);
    const BandReading r = read_bands(48000, split, split);
    // At the split r = 1, so both bands have gain 1/2, which is -6.02 dB. They are in phase with
    // each other, so they still add up to full level.
    EXPECT_NEAR(test::db(r.low), -6.02, 0.02);
    EXPECT_NEAR(test::db(r.high), -6.02, 0.02);
    EXPECT_NEAR(r.sum_vs_input, -1.0, 1e-3);  // the all-pass is at -180 degrees there
  }
  const BandReading low_rate = read_bands(8000, 200, 200);  // f = 0.025, still exact
  EXPECT_NEAR(test::db(low_rate.low), -6.02, 0.02);
}

TEST(Crossover, ClearKeepsCoefficientsDesignKeepsStates) {
  Crossover x;
  x.design(48000, 90);
  for (int i = 0; i < 100; ++i) x.split_sample(1.0f);
  const float s1 = x.sections[0].s1;
  ASSERT_NE(s1, 0.0f);
  // Redesigning over a running filter must leave its memory alone, or moving the split during
  // playback would click.
  x.design(48000, 120);
  EXPECT_EQ(x.sections[0].s1, s1);
  x.clear();
  for (const auto& s : x.sections) {
    EXPECT_EQ(s.s1, 0.0f);
    EXPECT_EQ(s.s2, 0.0f);
  }
  EXPECT_EQ(x.sections[3].c.b0, common::dsp::design_highpass(48000, 120, Crossover::kQ).b0);
}

TEST(DelayRing, ImpulseComesOutExactlyTheDelayLater) {
  for (size_t delay : {size_t{1}, size_t{651}, size_t{3888}}) {
    SCOPED_TRACE(delay);
    common::dsp::DelayRing<float> ring(delay);
    for (int round = 0; round < 2; ++round) {  // the write position wraps between rounds
      EXPECT_EQ(ring.push_pop(1.0f), 0.0f);
      // The pulse went in on the push before this loop, so delay - 1 zeros bring it to the brink;
      // for a delay of 1 the loop is empty and the next push returns it.
      for (size_t i = 1; i < delay; ++i) ASSERT_EQ(ring.push_pop(0.0f), 0.0f) << i;
      EXPECT_EQ(ring.push_pop(0.0f), 1.0f);
      EXPECT_EQ(ring.push_pop(0.0f), 0.0f);
    }
  }
}

TEST(EngineBandSplit, DryPathIsExactlyTheLookaheadLate) {
  Rig r;
  const uint64_t lookahead = r.engine->latency();
  ASSERT_EQ(lookahead, 3888u);
  for (size_t i = 0; i < 200; ++i) r.step(0, 0);
  // The pulse reaches the dry delay's output exactly `lookahead` frames later, zeros before.
  Frame out = r.step(1.0f, -0.5f);
  EXPECT_EQ(out.l, 0.0f);
  for (uint64_t i = 1; i < lookahead; ++i) {
    out = r.step(0, 0);
    ASSERT_EQ(out.l, 0.0f) << i;
    ASSERT_EQ(out.r, 0.0f) << i;
  }
  out = r.step(0, 0);
  EXPECT_NE(out.l, 0.0f);
  EXPECT_LT(out.r, 0.0f);  // channel polarity kept

  // With bypass settled the pulse comes back unchanged: dry, not the crossover's all-pass.
  Settings s;
  s.bypass = true;
  r.apply(s);
  // Waits out the fade to bypass before the second pulse; a mix still moving would blend in the
  // crossover's output and miss the 1e-6 tolerance.
  for (size_t i = 0; i < lookahead + r.ms(150); ++i) r.step(0, 0);
  r.step(1.0f, 0.25f);
  for (uint64_t i = 1; i < lookahead; ++i) r.step(0, 0);
  out = r.step(0, 0);
  EXPECT_NEAR(out.l, 1.0f, 1e-6f);  // bypass_mix = 1 - e^-15 after 150 ms
  EXPECT_NEAR(out.r, 0.25f, 1e-6f);
  EXPECT_NEAR(r.step(0, 0).l, 0.0f, 1e-6f);
}

TEST(EngineBandSplit, ChannelsAreIndependentAndMonoRunsOneCrossover) {
  Settings enhance;
  enhance.mode = Mode::Enhance;  // the low band passes whole
  Rig stereo(48000, 2, enhance);
  double right_energy = 0, left_energy = 0;
  // The impulse enters at frame 10 and leaves 3888 frames later, so 10000 frames include it and
  // its ringing. The right channel must be exactly zero, not just quiet.
  for (size_t i = 0; i < 10000; ++i) {
    const Frame f = stereo.step(i == 10 ? 1.0f : 0.0f, 0.0f);
    left_energy += f.l * f.l;
    right_energy += f.r * f.r;
  }
  EXPECT_GT(left_energy, 0.1);
  EXPECT_EQ(right_energy, 0.0);

  Rig mono(48000, 1, enhance);
  for (size_t i = 0; i < 5000; ++i) {
    const Frame f = mono.step(i == 10 ? 1.0f : 0.0f, 0.7f);  // in_r is ignored
    ASSERT_EQ(f.r, 0.0f);
  }
  // A reference into the engine, so the checks after the split change read the new coefficients.
  // The run ends about 1100 frames after the impulse emerges, while the first crossover is still
  // ringing.
  const auto& xs = mono.st().crossovers;
  EXPECT_NE(xs[0].sections[0].s1, 0.0f);
  EXPECT_EQ(xs[1].sections[0].s1, 0.0f);  // never run
  Settings moved = enhance;
  moved.split = 150;
  mono.apply(moved);
  EXPECT_EQ(xs[1].sections[2].c.b1, xs[0].sections[2].c.b1);  // but designed
  EXPECT_EQ(xs[0].sections[2].c.b1, common::dsp::design_highpass(48000, 150, Crossover::kQ).b1);
}

TEST(EngineBandSplit, SplitRedesignNeedsMoreThanAThousandthOfAHertz) {
  Rig r;
  r.run(1000, test::tone(60, 0.5, 48000));
  auto& x = r.st().crossovers[0];
  // The coefficients and the state are copied, while x refers to the live crossover, so later
  // comparisons set old against new.
  const auto before = x.sections[0].c;
  const float state = x.sections[0].s1;
  Settings s;
  // 0.0005 Hz from the default 90 is under the threshold and leaves the coefficients untouched;
  // 90.01 is 0.01 Hz away and redesigns both channels.
  s.split = 90.0005f;
  r.apply(s);
  EXPECT_EQ(x.sections[0].c.b0, before.b0);
  EXPECT_EQ(x.sections[0].c.a1, before.a1);
  s.split = 90.01f;
  r.apply(s);
  EXPECT_NE(x.sections[0].c.a1, before.a1);
  EXPECT_EQ(x.sections[0].s1, state);  // states carry over
  EXPECT_EQ(r.st().crossovers[1].sections[0].c.a1, x.sections[0].c.a1);
}
