#pragma once
// Who gets the keyboard: the host keeps it, so its shortcuts (the space bar's play and stop)
// work however the editor was clicked. The editor's window takes the focus only when a text
// field starts being edited (a number typed into a control's field), and keeps it while the
// field is edited or, after that, while the keyboard navigation (Tab, the arrow keys) shows
// its highlight. It gives the focus back to the window that had it once neither holds: the
// edit ended with Enter or Escape, Escape left the navigation, or a click hid its highlight.
// Keys the editor does not use while it holds the focus go on to the host's window. Shared
// by every window shell, which applies the steps with its system's calls. Main thread.
#include <cstdint>

namespace common::ui {

// What a key is to the editor.
enum class KeyRole : uint8_t {
  kNavigation,  // Tab, arrows, Space, Enter, Escape, Home, End, Page Up, Page Down
  kModifier,    // Shift, Ctrl, Alt
  kOther,       // letters, digits, function keys, ...
};

class KeyboardFocus {
 public:
  enum class Step : uint8_t { kKeep, kTake, kGiveBack };

  // After every frame: `editing_text`, a text field is being edited; `navigating`, the
  // keyboard navigation's highlight is shown. Says what the shell does with the focus.
  Step after_frame(bool editing_text, bool navigating) noexcept;
  // The system moved the focus away from the editor's window (the user or the host did).
  // True when the editor held it, which it then no longer does.
  bool lost() noexcept;

  bool held() const noexcept { return held_; }
  // Whether a key that reached the editor's window is the editor's; the others go on to the
  // host's window. All are while a text field is edited; the navigation keys and modifiers
  // while the navigation is shown; none while the editor does not hold the focus.
  bool takes(KeyRole role) const noexcept;

 private:
  bool held_ = false;
  bool editing_ = false;
  bool navigating_ = false;
};

}  // namespace common::ui
