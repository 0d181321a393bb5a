#pragma once
// Scoped flush-to-zero: while a guard lives, the processor treats denormal inputs and results
// as zero, so decaying filter states never fall onto the slow denormal path. The previous
// mode is restored when the guard ends. Audio thread.
#include <cstdint>

namespace common::dsp {

class FlushToZeroGuard {
 public:
  FlushToZeroGuard() noexcept;
  ~FlushToZeroGuard();
  FlushToZeroGuard(const FlushToZeroGuard&) = delete;
  FlushToZeroGuard& operator=(const FlushToZeroGuard&) = delete;

 private:
  uint32_t saved_ = 0;
};

// Whether the current thread's mode flushes denormals (true on processors without the mode).
bool flush_to_zero_active() noexcept;

}  // namespace common::dsp
