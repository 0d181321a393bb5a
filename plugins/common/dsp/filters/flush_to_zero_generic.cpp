// Processors without a flush-to-zero mode the shell knows how to set: the guard does nothing.
#include "common/dsp/filters/flush_to_zero.h"

namespace common::dsp {

FlushToZeroGuard::FlushToZeroGuard() noexcept = default;
FlushToZeroGuard::~FlushToZeroGuard() = default;
bool flush_to_zero_active() noexcept { return true; }

}  // namespace common::dsp
