#include "sarnet/boundary/editor_window.h"

namespace sarnet {

// An X11 child window: the host runs its frame tick and watches its connection.
bool window_needs_host_loop() noexcept { return true; }

}  // namespace sarnet
