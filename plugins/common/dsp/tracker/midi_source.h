#pragma once
// The MIDI source: the newest held note plays (last-note priority); releasing it returns to
// the newest note still held, and releasing the last one ends the note. Acts on note events
// when they reach the output. audio thread; allocation-free.
#include <cstdint>

#include "common/dsp/tracker/held_notes.h"
#include "common/dsp/tracker/voice_state.h"

namespace common::dsp::tracker {

class MidiSource {
 public:
  // glide_on: a note that takes over from another held note glides into it.
  void note_on(uint8_t key, bool glide_on, VoiceState& out, VoiceCommands& voice) noexcept;
  void note_off(uint8_t key, bool glide_on, VoiceState& out, VoiceCommands& voice) noexcept;
  void clear() noexcept { held_.clear(); }
  const HeldNotes& held() const noexcept { return held_; }

 private:
  HeldNotes held_;
};

}  // namespace common::dsp::tracker
