#include "common/dsp/tracker/note_source.h"

namespace common::dsp::tracker {

void NoteSource::hop(bool quiet, float note, uint32_t quiet_hops, VoiceState& out, VoiceCommands& voice) noexcept {
  if (!quiet) {
    quiet_count_ = 0;
    if (!onset_pending_) return;
    onset_pending_ = false;
    out.start(note, false, voice);
    return;
  }
  if (!out.active || out.unsure) return;  // the unsure state does not time out
  if (++quiet_count_ >= quiet_hops) {
    quiet_count_ = 0;
    voice.release();
    out.clear();
    onset_pending_ = true;
    return;
  }
  out.set_confidence(out.confidence * kNoteQuietDecay);
}

void NoteSource::onset(float note, VoiceState& out, VoiceCommands& voice) noexcept {
  onset_pending_ = false;
  quiet_count_ = 0;
  out.start(note, false, voice);
}

void NoteSource::release(VoiceState& out, VoiceCommands& voice) noexcept {
  onset_pending_ = false;
  quiet_count_ = 0;
  out.end(voice);
}

}  // namespace common::dsp::tracker
