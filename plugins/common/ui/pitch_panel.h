#pragma once
// Where the played note comes from: AUDIO / MIDI / NOTE in the editor's header, the button
// that shows the pitch settings in short form and opens the "pitch-detail" popup (key lock,
// root and Follow bends for AUDIO; the note picker for NOTE), and the pitch status text.
#include <string>

#include "common/dsp/pitch/pitch.h"
#include "common/ui/theme.h"
#include "common/ui/widgets.h"

namespace common::ui {

using common::dsp::Pitch;
using common::dsp::Scale;
using common::dsp::Source;

// Draws the group into a right-to-left row, rightmost first: the detail button (not for MIDI)
// and its popup, NOTE, MIDI, AUDIO, and the caption "PITCH FROM". Edits `source` and `pitch`.
void pitch_panel(const Ui& ui, RightToLeftRow& row, Source& source, Pitch& pitch);

// The detail button's text: the fixed note's name, root and scale tag, "BENDS" or "KEY OFF".
std::string pitch_detail_text(Source source, const Pitch& pitch);

// "detecting pitch", "detecting pitch, key A minor", "following MIDI", "fixed on F1".
std::string pitch_status(Source source, const Pitch& pitch);

// Two rows of pitch classes, and with `with_octave_row` the OCTAVE row with − and +; keeps
// `pitch.note` within 12 … 72.
void note_picker(const Ui& ui, Pitch& pitch, bool with_octave_row);

}  // namespace common::ui
