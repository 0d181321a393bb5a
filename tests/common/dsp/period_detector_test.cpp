#include "common/dsp/pitch/period_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "support/signals.h"

using namespace common::dsp;

namespace {

// The tracker's use at 48 kHz: analysis rate 3000 Hz, 25..250 Hz, tau_max 120.
constexpr float kRate = 3000.0f;
constexpr size_t kLength = 124;  // tau_max + 4
constexpr size_t kWindow = 243;  // 2 tau_max + 3

std::vector<float> sawtooth(float hz, float amplitude, size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double ph = static_cast<double>(hz) * static_cast<double>(i) / kRate;
    x[i] = amplitude * static_cast<float>(2.0 * (ph - std::floor(ph)) - 1.0);
  }
  return x;
}

std::optional<PeriodEstimate> run(PeriodDetector& d, const std::vector<float>& x) {
  return detect(d, x, kRate, 25.0f, 250.0f);
}

}  // namespace

TEST(PeriodDetector, FindsTheLagAndFrequencyOfTestSignals) {
  const struct {
    const char* name;
    std::vector<float> signal;
    size_t lag;
    float hz, hz_tol, min_clarity;
  } cases[] = {
      {"sine 100", test::sine(100.0f, 0.5f, kRate, kWindow), 30, 100.05f, 0.01f, 0.99999f},
      {"sine 110", test::sine(110.0f, 0.5f, kRate, kWindow), 27, 110.06f, 0.01f, 0.997f},
      {"sine 41.2", test::sine(41.2f, 0.5f, kRate, kWindow), 73, 41.21f, 0.01f, 0.99f},
      {"sine 27.5", test::sine(27.5f, 0.5f, kRate, kWindow), 109, 27.50f, 0.01f, 0.99f},
      {"sine 240", test::sine(240.0f, 0.5f, kRate, kWindow), 12, 240.2f, 0.05f, 0.965f},
      // A twelfth of a semitone flat: the harmonics pull the normalised dip.
      {"sawtooth 41.2", sawtooth(41.2f, 0.5f, kWindow), 73, 41.0f, 0.02f, 0.99f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeriodDetector d(kLength);
    const auto r = run(d, c.signal);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->frequency_hz, c.hz, c.hz_tol);
    EXPECT_GE(r->clarity, c.min_clarity);
    EXPECT_LE(r->clarity, 1.0f);
    // The clarity is read at the chosen integer lag, and the interpolation stays within one lag.
    EXPECT_FLOAT_EQ(r->clarity, std::clamp(1.0f - d.cmnd[c.lag], 0.0f, 1.0f));
    EXPECT_GT(r->frequency_hz, kRate / static_cast<float>(c.lag + 1));
    EXPECT_LT(r->frequency_hz, kRate / static_cast<float>(c.lag - 1));
  }
}

TEST(PeriodDetector, ReportsNoPeriodForUnusableWindows) {
  const struct {
    const char* name;
    std::vector<float> signal;
  } cases[] = {
      {"silence", std::vector<float>(kWindow, 0.0f)},
      {"below -90 dBFS RMS", test::sine(100.0f, 1e-5f, kRate, kWindow)},
      {"DC", std::vector<float>(kWindow, 0.25f)},
      {"20 Hz, period beyond tau_max", test::sine(20.0f, 0.5f, kRate, kWindow)},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeriodDetector d(kLength);
    EXPECT_FALSE(run(d, c.signal).has_value());
  }
}

// Neither repeats anywhere, and the scratch says so, whatever the window read before it left.
TEST(PeriodDetector, DcAndSilenceLeaveEveryNormalisedValueAtOne) {
  for (const float level : {-0.3f, 0.0f}) {
    SCOPED_TRACE(level);
    PeriodDetector d(kLength);
    ASSERT_TRUE(run(d, test::sine(100.0f, 0.5f, kRate, kWindow)).has_value());
    EXPECT_FALSE(run(d, std::vector<float>(kWindow, level)).has_value());
    for (size_t tau = 0; tau <= 121; ++tau) EXPECT_EQ(d.cmnd[tau], 1.0f) << tau;
  }
}

TEST(PeriodDetector, NeedsAtLeastTwiceTheLongestLagPlusOne) {
  PeriodDetector d(kLength);
  const auto x = test::sine(100.0f, 0.5f, kRate, kWindow);
  const std::span<const float> all(x);
  EXPECT_TRUE(detect(d, all.first(size_t{2} * 120 + 1), kRate, 25.0f, 250.0f).has_value());
  EXPECT_FALSE(detect(d, all.first(size_t{2} * 120), kRate, 25.0f, 250.0f).has_value());
}

TEST(PeriodDetector, LongestLagIsLimitedByTheScratchLength) {
  // A scratch of 64 values caps tau_max at 62: a 27.5 Hz period (109 lags) is out of reach,
  // while 100 Hz (30 lags) is still found with the shorter window this allows.
  PeriodDetector d(64);
  EXPECT_TRUE(detect(d, test::sine(100.0f, 0.5f, kRate, 2 * 62 + 1), kRate, 25.0f, 250.0f).has_value());
  EXPECT_FALSE(detect(d, test::sine(27.5f, 0.5f, kRate, kWindow), kRate, 25.0f, 250.0f).has_value());
}

TEST(PeriodDetector, RefusesADegenerateLagRange) {
  PeriodDetector d(kLength);
  const auto x = test::sine(100.0f, 0.5f, kRate, kWindow);
  // 3000 / 700 -> tau_max 5, 3000 / 1000 -> tau_min 3: tau_max <= tau_min + 2.
  EXPECT_FALSE(detect(d, x, kRate, 700.0f, 1000.0f).has_value());
  // A NaN range saturates to 0, which is refused rather than read out of bounds.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(detect(d, x, kRate, nan, 250.0f).has_value());
}

TEST(PeriodDetector, ShortestLagBelowTheThresholdWins) {
  // A weak 50 Hz fundamental under a strong 100 Hz partial: the dip at lag 30 is below the
  // threshold and decides, although the dip at lag 60 is deeper.
  auto x = test::sine(50.0f, 0.1f, kRate, kWindow);
  const auto upper = test::sine(100.0f, 0.5f, kRate, kWindow);
  for (size_t i = 0; i < x.size(); ++i) x[i] += upper[i];
  PeriodDetector d(kLength);
  const auto r = run(d, x);
  ASSERT_TRUE(r.has_value());
  EXPECT_LT(d.cmnd[60], d.cmnd[30]);
  EXPECT_NEAR(r->frequency_hz, 100.0f, 1.0f);
}

TEST(PeriodDetector, NonFiniteSamplesAreNotScreened) {
  // Just past the compared window, so the energy stays finite while every d(tau) sees it.
  auto x = test::sine(100.0f, 0.5f, kRate, kWindow);
  PeriodDetector d(kLength);
  // An infinite sample makes every normalised value inf / inf: the clarity comes out NaN.
  x[122] = std::numeric_limits<float>::infinity();
  const auto r = run(d, x);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(std::isnan(r->clarity));
  // A NaN sample turns the running sum into NaN, which is not above 0: every value is 1.
  x[122] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(run(d, x).has_value());
  EXPECT_EQ(d.cmnd[60], 1.0f);
  // A NaN inside the compared window passes the silence test the same way.
  x[122] = 0.0f;
  x[5] = std::numeric_limits<float>::quiet_NaN();
  std::fill(d.cmnd.begin(), d.cmnd.end(), 0.0f);
  EXPECT_FALSE(run(d, x).has_value());
  EXPECT_EQ(d.cmnd[60], 1.0f);
}

TEST(PeriodDetector, NoisyPeriodicWindowsFallBackToTheDeepestDip) {
  // Noise fills the dips above the threshold; the deepest one still counts down to 0.35.
  auto noisy = [](float noise) {
    auto x = test::sine(100.0f, 0.5f, kRate, kWindow);
    uint32_t seed = 7;
    for (float& v : x) {
      seed = seed * 1664525u + 1013904223u;
      v += noise * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    return x;
  };
  PeriodDetector d(kLength);
  const auto r = run(d, noisy(0.8f));
  ASSERT_TRUE(r.has_value());
  EXPECT_GE(r->clarity, 0.65f);
  EXPECT_LT(r->clarity, 0.85f);
  EXPECT_FALSE(run(d, noisy(2.0f)).has_value());
}

TEST(PeriodDetector, NormalisedDifferenceEqualsTheDirectSumOnManyWindows) {
  // The difference function is computed several lags at a time; every value must still be
  // the one-lag sum in increasing index order, normalised by the running mean. Windows of
  // noise, sines at every lag range and loud and quiet levels, at both analysis rates' sizes,
  // and short ranges: fewer lags than one block, exactly one, and a last block overlapping.
  uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  };
  for (const size_t tau_max : {size_t{120}, size_t{118}, size_t{107}, size_t{20}, size_t{31}, size_t{40}}) {
    const size_t n = 2 * tau_max + 3;
    const size_t w = n - tau_max - 1;
    const float rate = 25.0f * static_cast<float>(tau_max);  // ceil(rate / 25) = tau_max
    for (int trial = 0; trial < 200; ++trial) {
      SCOPED_TRACE(testing::Message() << "tau_max " << tau_max << " trial " << trial);
      const float hz = 25.0f + 9.0f * static_cast<float>(trial % 25);
      const float level = trial % 3 == 0 ? 1e-3f : (trial % 3 == 1 ? 0.5f : 4.0f);
      const float mix = static_cast<float>(trial % 5) * 0.25f;
      auto x = test::sine(hz, level, rate, n);
      for (float& v : x) v = (1.0f - mix) * v + mix * level * noise();
      PeriodDetector d(tau_max + 4);
      detect(d, x, rate, 25.0f, 250.0f);
      float running = 0.0f;
      for (size_t tau = 1; tau <= tau_max + 1; ++tau) {
        float diff = 0.0f;
        for (size_t k = 0; k < w; ++k) diff += (x[k] - x[k + tau]) * (x[k] - x[k + tau]);
        running += diff;
        const float expected = running > 0.0f ? diff * static_cast<float>(tau) / running : 1.0f;
        // Float rounding only: the lanes sum in the same order as the direct loop.
        ASSERT_NEAR(d.cmnd[tau], expected, 1e-6f * std::fmax(1.0f, expected)) << "lag " << tau;
      }
    }
  }
}

TEST(PeriodDetector, ALevelBalancedDifferenceReadsANoteWhoseLevelChangesFast) {
  // A 55 Hz tone of three harmonics falling or rising 12 dB per period, as a slapped string
  // does right after its attack: each period repeats the last one's shape at another level.
  for (const float per_period_db : {-12.0f, 12.0f}) {
    SCOPED_TRACE(per_period_db);
    std::vector<float> x(kWindow);
    for (size_t i = 0; i < x.size(); ++i) {
      const float ph = 2.0f * std::numbers::pi_v<float> * 55.0f * static_cast<float>(i) / kRate;
      const float level = 0.5f * std::pow(10.0f, per_period_db / 20.0f * 55.0f * static_cast<float>(i) / kRate);
      x[i] = level * (std::sin(ph) + 0.5f * std::sin(2.0f * ph) + 0.3f * std::sin(3.0f * ph + 1.0f));
    }
    PeriodDetector plain(kLength);
    const auto p = run(plain, x);
    EXPECT_FALSE(p && p->clarity > 0.8f && std::fabs(p->frequency_hz - 55.0f) < 1.0f);  // the plain form fails
    PeriodDetector balanced(kLength);
    balanced.balance_levels = true;
    const auto b = run(balanced, x);
    ASSERT_TRUE(b.has_value());
    EXPECT_NEAR(b->frequency_hz, 55.0f, 0.1f);
    EXPECT_GT(b->clarity, 0.98f);

    // Every value is the balanced form of the direct sums, normalised by the running mean.
    const size_t w = kWindow - 121;
    double ex = 0.0;
    for (size_t k = 0; k < w; ++k) ex += static_cast<double>(x[k]) * static_cast<double>(x[k]);
    double running = 0.0;
    for (size_t tau = 1; tau <= 121; ++tau) {
      double ey = 0.0, r = 0.0;
      for (size_t k = 0; k < w; ++k) {
        ey += static_cast<double>(x[k + tau]) * static_cast<double>(x[k + tau]);
        r += static_cast<double>(x[k]) * static_cast<double>(x[k + tau]);
      }
      const double d = std::max(0.0, (ex + ey) * (1.0 - r / std::sqrt(ex * ey)));
      running += d;
      const double expected = d * static_cast<double>(tau) / running;
      ASSERT_NEAR(balanced.cmnd[tau], expected, 1e-4 * std::max(1.0, expected)) << "lag " << tau;
    }
  }
}

TEST(SelectLag, FollowsTheThresholdDescentAndFallbackRules) {
  const struct {
    const char* name;
    std::vector<float> cmnd;  // lags 0 .. 9; scanned lags 2 .. 7 (tau_min 2, tau_max 8)
    std::optional<size_t> lag;
  } cases[] = {
      {"first dip wins over a deeper later one", {1, 1, .5f, .1f, .2f, .05f, .3f, .4f, .5f, .6f}, 3},
      {"descent follows strictly falling values", {1, 1, .5f, .1f, .08f, .07f, .3f, .4f, .5f, .6f}, 5},
      {"descent stops on equal values", {1, 1, .5f, .1f, .08f, .08f, .02f, .4f, .5f, .6f}, 4},
      {"descent stops before tau_max", {1, 1, .5f, .1f, .09f, .08f, .07f, .06f, .01f, 0}, 7},
      {"threshold is strict", {1, 1, .15f, .5f, .12f, .2f, .3f, .4f, .5f, .6f}, 4},
      {"lags below tau_min are not scanned", {1, 0, .9f, .9f, .1f, .9f, .9f, .9f, .9f, .9f}, 4},
      {"fallback takes the first of equal minima", {1, 1, .5f, .3f, .4f, .3f, .5f, .6f, 0, 0}, 3},
      {"fallback accepts 0.35", {1, 1, .5f, .35f, .4f, .5f, .5f, .6f, .5f, .5f}, 3},
      {"fallback refuses above 0.35", {1, 1, .5f, .36f, .4f, .5f, .5f, .6f, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(select_lag(c.cmnd, 2, 8, 0.15f), c.lag);
  }
}

TEST(ParabolicShift, IsZeroOnAFlatNeighbourhoodAndClampedToOneLag) {
  EXPECT_EQ(parabolic_shift(0.2f, 0.2f, 0.2f), 0.0f);
  EXPECT_EQ(parabolic_shift(0.75f, 0.5f, 0.25f), 0.0f);              // a straight line has no vertex
  EXPECT_EQ(parabolic_shift(3e-13f, 0.0f, 1e-13f), 0.0f);            // curvature 4e-13, below 1e-12
  EXPECT_NEAR(parabolic_shift(3e-12f, 0.0f, 1e-12f), 0.25f, 1e-6f);  // curvature 4e-12
  EXPECT_NEAR(parabolic_shift(0.5f, 0.1f, 0.3f), 0.1f / 0.6f, 1e-6f);
  EXPECT_NEAR(parabolic_shift(0.3f, 0.1f, 0.5f), -0.1f / 0.6f, 1e-6f);
  EXPECT_EQ(parabolic_shift(0.9f, 0.5f, 0.1001f), 1.0f);
  EXPECT_EQ(parabolic_shift(0.1001f, 0.5f, 0.9f), -1.0f);
  EXPECT_EQ(parabolic_shift(1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}
