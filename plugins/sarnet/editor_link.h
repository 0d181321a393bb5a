#pragma once
// What the editor and the audio thread share besides the parameters: the three monitor flags
// (written by the editor, read once per processing piece) and whether the editor window is
// open. The flags count only while the window is open.
#include <atomic>

#include "sarnet/core/settings.h"

namespace sarnet {

struct EditorLink {
  std::atomic<bool> solo_sub{false};
  std::atomic<bool> phone{false};
  std::atomic<bool> audition{false};
  std::atomic<bool> editor_open{false};

  // Every activation starts with solo, phone listening and audition off.
  void clear_flags() noexcept {
    solo_sub.store(false, std::memory_order_relaxed);
    phone.store(false, std::memory_order_relaxed);
    audition.store(false, std::memory_order_relaxed);
  }

  // The flags as the engine sees them for one piece: each one AND the window being open.
  core::MonitorFlags monitor_flags() const noexcept {
    const bool open = editor_open.load(std::memory_order_relaxed);
    return {open && solo_sub.load(std::memory_order_relaxed), open && phone.load(std::memory_order_relaxed),
            open && audition.load(std::memory_order_relaxed)};
  }
};
static_assert(std::atomic<bool>::is_always_lock_free, "the flags cross to the audio thread");

}  // namespace sarnet
