#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/dsp/oscillator/sine.h"

using common::dsp::cos_cycles;
using common::dsp::sin_cycles;

// Against the library in double precision over the oscillator's range and beyond it (a
// phase offset may take it past 1), with the quarter points and their neighbours included.
TEST(SineCycles, MatchesTheLibraryEverywhere) {
  double worst = 0.0;
  for (int i = -40000; i <= 80000; ++i) {
    const float c = static_cast<float>(i) / 40000.0f;
    const double want_sin = std::sin(2.0 * std::numbers::pi * static_cast<double>(c));
    const double want_cos = std::cos(2.0 * std::numbers::pi * static_cast<double>(c));
    worst = std::max({worst, std::fabs(sin_cycles(c) - want_sin), std::fabs(cos_cycles(c) - want_cos)});
  }
  EXPECT_LT(worst, 1e-6);
  EXPECT_EQ(sin_cycles(0.0f), 0.0f);
  EXPECT_NEAR(sin_cycles(0.25f), 1.0f, 2e-7f);
  EXPECT_NEAR(sin_cycles(0.75f), -1.0f, 2e-7f);
  EXPECT_NEAR(sin_cycles(0.5f), 0.0f, 1e-7f);
}
