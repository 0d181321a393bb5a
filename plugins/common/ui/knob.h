#pragma once
// The family's controls: a round knob painted by the editor itself, the control column built
// around it (knob, name, editable number) and the text toggle. Each control writes its help
// text into the frame's hint while the pointer is on it or it has keyboard focus.
#include <string>
#include <string_view>

#include "common/ui/help_line.h"
#include "common/ui/theme.h"
#include "common/ui/widgets.h"

namespace common::ui {

// Travel of a full-range drag, in points; Shift makes drags, arrow and wheel steps and the
// number field's drags ten times finer.
inline constexpr float kKnobDragPoints = 180.0f;
inline constexpr float kFineFactor = 0.1f;
// The number field's drag speed, per point of pointer travel.
inline constexpr float kFieldDragSpeed = 0.1f;
// Shown while the pointer rests on a number field.
inline constexpr const char* kFieldTip = "Drag to change (Shift: finer). Double-click or Ctrl+click to type a value.";

// Knob of `size` × `size` points: drag up to raise (180 points cover the range), double-click
// to reset to `def`, arrow keys (while it has keyboard focus) and each notch of the mouse wheel
// (while the pointer is on it) step by 1, or 0.1 with Shift; always clamped to [min, max] after
// a change. A Ctrl+click asks for the value to be typed (Response::wants_typing) and moves
// nothing.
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
  bool whole = false;  // an integer parameter: the number shows the whole value it stores
};

// A top-down column `width` points wide, centred: the knob of `knob_size`, the label (14 points
// above a knob size of 100, else 12) and the number field, which steps with the wheel like the
// knob and enters typing on a double-click or Ctrl+click (on it or on the knob). Offers the
// help text while the knob or the field is hovered or focused. Returns the knob's response,
// with the field's hover, drag and wheel folded in.
Response control_column(const Ui& ui, const KnobEntry& entry, float& value, float knob_size, float width,
                        HelpLine& hint);

// A selectable label at 13 points that inverts `flag` on a click or keyboard activation.
Response toggle(const Ui& ui, const char* text, bool& flag, std::string_view help, HelpLine& hint);

// The number field's text format: one decimal (the field moves in tenths), none for an integer
// parameter, then the unit ("%" escaped for printf).
std::string number_format(bool whole, std::string_view unit);

}  // namespace common::ui
