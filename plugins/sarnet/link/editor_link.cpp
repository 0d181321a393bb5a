/*
 * Carries the monitor flags to the audio thread and turns queued feedback into falling peak
 * levels: drain_feedback feeds every popped snapshot through hold_level, so the fall follows the
 * number of snapshots taken, not the frame rate.
 */
#include "sarnet/link/editor_link.h"

#include <algorithm>
#include <cmath>

namespace sarnet {

void EditorLink::store_flags(core::MonitorFlags f) noexcept {
  solo_sub.store(f.solo_sub, std::memory_order_relaxed);
  phone.store(f.phone, std::memory_order_relaxed);
  audition.store(f.audition, std::memory_order_relaxed);
}

core::MonitorFlags EditorLink::monitor_flags(bool editor_open) const noexcept {
  if (!editor_open) return {};
  return {solo_sub.load(std::memory_order_relaxed), phone.load(std::memory_order_relaxed),
          audition.load(std::memory_order_relaxed)};
}

float hold_level(float held, float fresh) noexcept {
  if (std::isnan(held)) return fresh;
  if (std::isnan(fresh)) return held - 1.5f;  // a missing value keeps the peak falling
  // With -10 held, a fresh -20 shows as -11.5, while a fresh -5 shows at once.
  return std::max(fresh, held - 1.5f);
}

size_t drain_feedback(FeedbackQueue& queue, ReceivedFeedback& view) noexcept {
  size_t taken = 0;
  while (queue.pop(view.last)) {
    view.low_band_db = hold_level(view.low_band_db, view.last.low_band_db);
    view.new_sub_db = hold_level(view.new_sub_db, view.last.new_sub_db);
    ++taken;
  }
  return taken;
}

}  // namespace sarnet
