#pragma once
// The top row's readouts: the note card (note glyph, sub line, ORIGINAL and NEW SUB level bars
// with held levels, the lookahead and pitch status line) and the scope with its Ghost inset.
// Both read the Feedback copy of the editor's state and the frame's Settings; they change
// nothing.
#include <string>

#include "sarnet/core/feedback.h"
#include "sarnet/ui/panel.h"

namespace sarnet::ui {

// The readout's glyph and sub line: the note name and its frequency, "?" while the unprocessed
// sub plays, or "—" with "no note".
struct NoteReadout {
  std::string glyph;
  std::string sub_line;
  bool active = false;  // glyph in Text, else in Faint text
};
NoteReadout note_readout(const core::Feedback& f);

// A level bar's number: "−∞" at or below −60 dB, else one decimal and " dB".
std::string level_text(float db);
// Width in points of a level bar's fill (100 points = 0 dB, empty at −60).
float level_fill(float db) noexcept;
// "81 ms lookahead · detecting pitch".
std::string status_line(const core::Feedback& f, const core::Settings& s);

// The scope's vertical gain in pixels per unit: 0.42 of the height over the largest absolute
// sample of both traces, the peak taken as at least 0.05 (NaN ignored).
float scope_gain(const core::Feedback& f, float height) noexcept;
// Ghost inset bar height as a fraction of its full height (−48 … 0 dB).
float harmonic_fraction(float db) noexcept;

// Contents of the note card (260 points wide).
void note_card(Panel& p);
// Contents of the scope card: `width` × 196 points.
void scope(Panel& p, float width);

}  // namespace sarnet::ui
