#pragma once
// The footer's help text, gathered while a frame is built: every control offers its help as it
// is drawn. The control under the pointer wins; the one with keyboard focus speaks only while
// the pointer is on no control (so a knob focused earlier never hides the help of the control
// being pointed at); the idle text stands otherwise.
#include <string>
#include <string_view>

#include "common/ui/widgets.h"

namespace common::ui {

class HelpLine {
 public:
  explicit HelpLine(std::string_view idle = {}) : idle_(idle) {}

  // At the start of every frame: back to the idle text.
  void begin_frame(std::string_view idle) {
    idle_ = idle;
    hovered_.clear();
    focused_.clear();
  }
  // A control's help while it is hovered or has keyboard focus.
  void offer(const Response& r, std::string_view help) {
    if (r.hovered) {
      hovered_ = help;
    } else if (r.focused) {
      focused_ = help;
    }
  }
  // Help for a group of items (one line for several), while the pointer is on one of them.
  void hovered(std::string_view help) { hovered_ = help; }

  const std::string& text() const noexcept {
    if (!hovered_.empty()) return hovered_;
    return !focused_.empty() ? focused_ : idle_;
  }

 private:
  std::string idle_;
  std::string hovered_;
  std::string focused_;
};

}  // namespace common::ui
