#include "common/ui/shell/redraw_schedule.h"

namespace common::ui {

const char* to_string(DrawReason reason) noexcept {
  switch (reason) {
    case DrawReason::kNone:
      return "none";
    case DrawReason::kOpening:
      return "opening";
    case DrawReason::kResized:
      return "resized";
    case DrawReason::kExposed:
      return "exposed";
    case DrawReason::kInput:
      return "input";
    case DrawReason::kContent:
      return "content";
    case DrawReason::kAnimation:
      return "animation";
    case DrawReason::kSettling:
      return "settling";
  }
  return "?";
}

DrawReason RedrawSchedule::decide(bool input_waiting, bool content_changed) noexcept {
  input_taken_ = input_waiting;
  if (opening_ > 0) return DrawReason::kOpening;
  if (resized_) return DrawReason::kResized;
  if (exposed_) return DrawReason::kExposed;
  if (input_waiting) return DrawReason::kInput;
  if (content_changed) return DrawReason::kContent;
  if (animating_) return DrawReason::kAnimation;
  if (settling_ > 0) return DrawReason::kSettling;
  return DrawReason::kNone;
}

void RedrawSchedule::drawn(bool wants_more) noexcept {
  if (opening_ > 0) --opening_;
  resized_ = false;
  exposed_ = false;
  // Settling counts down from the last frame that took input; other frames use it up.
  if (input_taken_)
    settling_ = kSettleFrames;
  else if (settling_ > 0)
    --settling_;
  animating_ = wants_more;
  ++frames_;
}

}  // namespace common::ui
