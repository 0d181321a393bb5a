#include "sarnet/boundary/editor_window.h"

namespace sarnet {

// A Win32 child window with a system timer of its own.
bool window_needs_host_loop() noexcept { return false; }

}  // namespace sarnet
