#pragma once
// The three commands the note tracker issues to the sub voice. The engine implements them
// (applying octave, snap, phase and retrigger at the moment of the command), so the tracker
// needs no knowledge of the engine's settings.

namespace common::dsp::tracker {

class VoiceCommands {
 public:
  // p: MIDI note number, may be fractional. legato: glide into it if a note is held.
  virtual void start_note(float p, bool legato) noexcept = 0;
  virtual void bend_to(float p) noexcept = 0;
  virtual void release() noexcept = 0;

 protected:
  ~VoiceCommands() = default;
};

}  // namespace common::dsp::tracker
