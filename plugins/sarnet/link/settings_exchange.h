#pragma once
// The editor's way of changing parameters: it edits a copy of the Settings record during its
// frame, and this exchange turns every difference from the unedited copy into host gestures
// (begin, normalized values, end) through the parameter set.
#include <array>

#include "sarnet/core/settings.h"
#include "sarnet/params.h"

namespace sarnet {

// One open-gesture flag per parameter; only the knob-driven continuous ones are ever set.
struct GestureFlags {
  std::array<bool, kParamCount> open{};
};

// True for the 14 continuous parameters whose gesture follows the pointer: begun at the first
// change of a drag, kept open while a button is held, ended once it is released.
bool follows_pointer(uint32_t param) noexcept;

// Editor thread, once per frame after drawing. `before` is the record built from the
// parameters at the start of the frame, `after` the copy the controls edited. Knob-driven
// parameters: with a button held, a change opens the gesture (once) and sends the value; in a
// frame without a held button a change sends begin (if not open), value and end, and a
// gesture still open without a change gets its end. Every other parameter sends begin, value
// and end in the frame it changed (the pitch group in the order note, scale, bends). Floats
// count as changed also to or from NaN.
void exchange_settings(const core::Settings& before, const core::Settings& after, bool pointer_down,
                       GestureFlags& gestures, SarnetParams& params) noexcept;

}  // namespace sarnet
