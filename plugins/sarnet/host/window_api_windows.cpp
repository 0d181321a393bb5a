#include "sarnet/host/editor_window.h"

namespace sarnet {

// A Win32 child window with a system timer of its own.
const char* system_window_api() noexcept { return CLAP_WINDOW_API_WIN32; }
bool window_needs_host_loop() noexcept { return false; }

}  // namespace sarnet
