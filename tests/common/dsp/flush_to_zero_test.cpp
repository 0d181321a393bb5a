#include "common/dsp/filters/flush_to_zero.h"

#include <gtest/gtest.h>

namespace common::dsp {
namespace {

TEST(FlushToZero, GuardSetsTheModeAndRestoresThePreviousOne) {
#if !(defined(__x86_64__) || defined(__i386__))
  GTEST_SKIP() << "the guard sets the mode on x86 processors only";
#endif
  EXPECT_FALSE(flush_to_zero_active());  // the C runtime starts with denormals enabled
  {
    const FlushToZeroGuard guard;
    EXPECT_TRUE(flush_to_zero_active());
    volatile float tiny = 1e-38f;
    volatile float half = tiny * 0.01f;  // a denormal result
    EXPECT_EQ(half, 0.0f);
  }
  EXPECT_FALSE(flush_to_zero_active());
}

}  // namespace
}  // namespace common::dsp
