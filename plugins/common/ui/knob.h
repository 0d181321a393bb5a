#pragma once
// The family's controls: a round knob painted by the editor itself, the control column built
// around it (knob, name, editable number) and the text toggle. Each control writes its help
// text into the frame's hint while the pointer is on it or it has keyboard focus.
#include <string>
#include <string_view>

#include "common/ui/theme.h"
#include "common/ui/widgets.h"

namespace common::ui {

// Travel of a full-range drag, in points; Shift makes drags and arrow steps ten times finer.
inline constexpr float kKnobDragPoints = 180.0f;
inline constexpr float kFineFactor = 0.1f;

// Knob of `size` × `size` points: drag up to raise (180 points cover the range), double-click
// to reset to `def`, arrow keys step by 1 (0.1 with Shift) while it has keyboard focus; always
// clamped to [min, max] after a change.
Response knob(const Ui& ui, const char* id, float& value, float min, float max, float def, float size,
              ImU32 colour = kAccent);

// One continuous control as the editor lists it.
struct KnobEntry {
  const char* label;
  float min;
  float max;
  float def;
  const char* unit;  // shown after the number, with its own leading space
  std::string_view help;
};

// A top-down column `width` points wide, centred: the knob of `knob_size`, the label (14 points
// above a knob size of 100, else 12) and the number field. Sets `hint` to the help text while
// the knob is hovered or focused. Returns the knob's response.
Response control_column(const Ui& ui, const KnobEntry& entry, float& value, float knob_size, float width,
                        std::string& hint);

// A selectable label at 13 points that inverts `flag` on a click or keyboard activation.
Response toggle(const Ui& ui, const char* text, bool& flag, std::string_view help, std::string& hint);

// The number field's text format: no decimals for whole numbers, one otherwise, then the unit
// ("%" escaped for printf).
std::string number_format(float value, std::string_view unit);

}  // namespace common::ui
