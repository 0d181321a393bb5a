#pragma once
// The control cards: the MAIN card (simple mode selector, Split, Sub level, then Octave, Ghost,
// Keep, Output) and the ADVANCED sound card (two rows of knobs, RETRIGGER, SNAP TO SEMITONE and
// the compact mode selector), with every control's label, range, reset value and help text.
#include <string_view>

#include "common/ui/knob.h"
#include "sarnet/ui/panel.h"

namespace sarnet::ui {

enum class View { Main, Advanced };

// Continuous controls by parameter.
enum class Control {
  Split,
  Level,
  Dynamics,
  Drive,
  Ghost,
  GhostFrom,
  Octave,
  Glide,
  Phase,
  Gate,
  Keep,
  Output,
  Duck,
  Release,
  Offset,
};

// The control's column description in a view (labels and ranges are the same in both; some
// help texts differ).
common::ui::KnobEntry knob_entry(Control c, View view) noexcept;

// Draws one control column `width` points wide editing its Settings field. Octave edits a
// float copy of the integer, stored back rounded (halves away from zero); while its knob is
// dragged the copy carries the part of the drag not yet worth a whole octave.
common::ui::Response control(Panel& p, Control c, View view, float knob_size, float width);

// Contents of the MAIN card, `width` points wide and at least `min_height` tall.
void main_card(Panel& p, float width);
// Contents of the ADVANCED sound card.
void sound_card(Panel& p, float width);

}  // namespace sarnet::ui
