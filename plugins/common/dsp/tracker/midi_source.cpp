#include "common/dsp/tracker/midi_source.h"

namespace common::dsp::tracker {

void MidiSource::note_on(uint8_t key, bool glide_on, VoiceState& out, VoiceCommands& voice) noexcept {
  held_.remove(key);
  const bool other_held = !held_.empty();
  held_.push_newest(key);
  out.start(key, glide_on && other_held, voice);
}

void MidiSource::note_off(uint8_t key, bool glide_on, VoiceState& out, VoiceCommands& voice) noexcept {
  if (held_.empty()) return;
  const bool was_newest = held_.newest() == key;
  if (!held_.remove(key)) return;
  if (held_.empty())
    out.end(voice);
  else if (was_newest)  // last-note priority: the previous note takes over
    out.start(held_.newest(), glide_on, voice);
}

}  // namespace common::dsp::tracker
