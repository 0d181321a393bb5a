#pragma once
// What the audio thread and the editor share besides the parameters: a queue of the newest
// two Feedback snapshots (audio to editor) and three monitor flags (editor to audio). Shared
// by reference count between the plug-in object and the editor.
#include <atomic>
#include <cstddef>
#include <limits>

#include "sarnet/core/feedback.h"
#include "sarnet/core/settings.h"
#include "sarnet/link/feedback_queue.h"

namespace sarnet {

inline constexpr size_t kFeedbackSnapshots = 2;
using FeedbackQueue = ForcePushQueue<core::Feedback, kFeedbackSnapshots>;

struct alignas(128) EditorLink {
  FeedbackQueue feedback_queue;  // audio thread pushes, editor pops until empty
  // Written by the editor every frame, read once per processing piece; relaxed, since
  // nothing else is ordered against them and a change takes effect from the next piece.
  std::atomic<bool> solo_sub{false};
  std::atomic<bool> phone{false};
  std::atomic<bool> audition{false};

  // Editor: store its three toggles.
  void store_flags(core::MonitorFlags f) noexcept;
  // Initialization: solo, phone listening and audition are off after every activation.
  void clear_flags() noexcept { store_flags({}); }
  // Audio thread, once per piece: the flags take effect only while the editor is open, so
  // closing the window silences them without touching what the link holds.
  core::MonitorFlags monitor_flags(bool editor_open) const noexcept;
};
static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free);

// A displayed level that rises at once and falls by at most 1.5 dB per snapshot; a held
// value that is not a number takes the new one, a new one that is not keeps the held one
// falling.
float hold_level(float held, float fresh) noexcept;

// The editor's view of the snapshots, kept between frames.
struct ReceivedFeedback {
  core::Feedback last{};
  float low_band_db = std::numeric_limits<float>::quiet_NaN();
  float new_sub_db = std::numeric_limits<float>::quiet_NaN();
};

// Editor, once per frame: pops every waiting snapshot in order into `view`, updating the
// held levels for each. Returns how many were taken; with none `view` is left as it was.
size_t drain_feedback(FeedbackQueue& queue, ReceivedFeedback& view) noexcept;

}  // namespace sarnet
