#include "sarnet/host/editor_window.h"

namespace sarnet {

// An X11 child window; the host runs its frame tick and watches its connection.
const char* system_window_api() noexcept { return CLAP_WINDOW_API_X11; }
bool window_needs_host_loop() noexcept { return true; }

}  // namespace sarnet
