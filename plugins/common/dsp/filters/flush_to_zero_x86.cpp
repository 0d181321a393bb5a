// x86 and x86-64: the SSE control register MXCSR carries flush-to-zero (bit 15) and
// denormals-are-zero (bit 6).
#include <xmmintrin.h>

#include "common/dsp/filters/flush_to_zero.h"

namespace common::dsp {
namespace {
constexpr uint32_t kFlushToZero = 1u << 15;
constexpr uint32_t kDenormalsAreZero = 1u << 6;
}  // namespace

FlushToZeroGuard::FlushToZeroGuard() noexcept : saved_(_mm_getcsr()) {
  _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
}

FlushToZeroGuard::~FlushToZeroGuard() { _mm_setcsr(saved_); }

bool flush_to_zero_active() noexcept {
  const uint32_t both = kFlushToZero | kDenormalsAreZero;
  return (_mm_getcsr() & both) == both;
}

}  // namespace common::dsp
