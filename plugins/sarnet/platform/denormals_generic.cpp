// Processors without a flush-to-zero mode the shell knows how to set: the guard does nothing.
#include "sarnet/platform/denormals.h"

namespace sarnet::platform {

FlushToZeroGuard::FlushToZeroGuard() noexcept = default;
FlushToZeroGuard::~FlushToZeroGuard() = default;
bool flush_to_zero_active() noexcept { return true; }

}  // namespace sarnet::platform
