#include "common/ui/shell/keyboard_focus.h"

namespace common::ui {

KeyboardFocus::Step KeyboardFocus::after_frame(bool editing_text, bool navigating) noexcept {
  // Only the start of an edit takes the focus: an edit still open after the host took the
  // focus back does not take it again.
  const bool started = editing_text && !editing_;
  editing_ = editing_text;
  navigating_ = navigating;
  if (!held_) {
    if (!started) return Step::kKeep;
    held_ = true;
    return Step::kTake;
  }
  if (editing_text || navigating) return Step::kKeep;
  held_ = false;
  return Step::kGiveBack;
}

bool KeyboardFocus::lost() noexcept {
  const bool was_held = held_;
  held_ = false;
  return was_held;
}

bool KeyboardFocus::takes(KeyRole role) const noexcept {
  if (!held_) return false;
  if (editing_) return true;
  return navigating_ && role != KeyRole::kOther;
}

}  // namespace common::ui
