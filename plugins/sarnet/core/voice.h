#pragma once
// The sub voice: one sine per note at the played pitch (shifted by octave), starting at the
// start phase, with a 2 ms linear attack and a 15 ms linear release. A restart copies the
// sounding note into `tail`, which crossfades out over 3 ms at its frozen envelope and
// frequency, so a restart never clicks.
#include "common/dsp/tracker/voice_commands.h"
#include "sarnet/core/settings.h"

namespace sarnet::core {

// Below this envelope a note counts as silent: a new note restarts instead of gliding.
inline constexpr float kSoundingEnv = 0.0001f;

struct VoiceState {
  float cycle_phase = 0.0f;  // 0 <= cycle_phase < 1, in cycles
  float freq_hz = 0.0f;      // moves toward target_hz by Glide
  float target_hz = 0.0f;
  float env = 0.0f;  // 0..1
  // The note has ended and env falls. A voice that never played counts as released, so a
  // silent voice stays silent instead of attacking at 0 Hz.
  bool released = true;
};

struct Voice {
  float note = 0.0f;           // the note played, before the octave shift (snapped with Snap on)
  float tail_gain = 0.0f;      // 1 right after a restart, 0 after 3 ms
  float note_peak_rms = 0.0f;  // highest low-band RMS since the last note command
  VoiceState main;
  VoiceState tail;
  bool restart_analysis = false;  // a note command happened; the harmonic meter consumes it
};

// Frequency of note number p (fractional allowed) shifted by `octave` octaves.
float note_hz(float p, int32_t octave) noexcept;
// The start phase in cycles for a phase in degrees (360 wraps to 0).
float start_cycles(float phase_deg) noexcept;

// Note commands; octave, snap, phase and retrigger are read from `s` at the moment of the call.
void start_note(Voice& v, const Settings& s, float p, bool legato) noexcept;
void bend_to(Voice& v, const Settings& s, float p) noexcept;
void release(Voice& v) noexcept;
// The kick restart: like a note restart but the frequency, the Dynamics reference and the
// harmonic analysis stay. Only a sounding, held note restarts.
void kick_restart(Voice& v, float phase_deg) noexcept;

// The tracker's view of the voice: forwards its commands with the engine's active settings.
class VoiceControl final : public common::dsp::tracker::VoiceCommands {
 public:
  VoiceControl(Voice& v, const Settings& s) noexcept : voice_(v), settings_(s) {}
  void start_note(float p, bool legato) noexcept override;
  void bend_to(float p) noexcept override;
  void release() noexcept override;

 private:
  Voice& voice_;
  const Settings& settings_;
};

}  // namespace sarnet::core
