#pragma once
// The fixed-note source: every gate onset plays the fixed note, a quiet stretch inside the
// gate releases it and the next sounding hop plays it again, and the gate's release ends it.
// Acts when the gate's events and the window's oldest hop reach the output. audio thread;
// allocation-free.
#include <cstdint>

#include "common/dsp/tracker/voice_state.h"

namespace common::dsp::tracker {

// Each quiet hop lowers the confidence by this factor until the quiet stretch releases.
inline constexpr float kNoteQuietDecay = 0.85f;

class NoteSource {
 public:
  // One hop of the window's oldest audio: quiet or sounding. quiet_hops: the quiet stretch
  // that releases the note.
  void hop(bool quiet, float note, uint32_t quiet_hops, VoiceState& out, VoiceCommands& voice) noexcept;
  void onset(float note, VoiceState& out, VoiceCommands& voice) noexcept;
  void release(VoiceState& out, VoiceCommands& voice) noexcept;
  // Whether hops are still analysed: a note plays, or a quiet stretch waits for sound.
  bool listening(const VoiceState& out) const noexcept { return out.active || onset_pending_; }
  void clear() noexcept {
    quiet_count_ = 0;
    onset_pending_ = false;
  }

  bool onset_pending() const noexcept { return onset_pending_; }
  uint32_t quiet_count() const noexcept { return quiet_count_; }

 private:
  uint32_t quiet_count_ = 0;
  bool onset_pending_ = false;  // released by a quiet stretch: the next sounding hop starts
};

}  // namespace common::dsp::tracker
