#pragma once
// What the sub voice was last told, shared by the three pitch sources: whether a note sounds,
// whether the engine plays the unprocessed sub instead (unsure), the note, and the confidence
// the engine's fallback reads. audio thread; allocation-free.
#include "common/dsp/tracker/voice_commands.h"

namespace common::dsp::tracker {

// Confidence with hysteresis: the engine plays the unprocessed sub while it is not confident.
inline constexpr float kConfidentAbove = 0.6f;
inline constexpr float kUnconfidentBelow = 0.3f;

struct VoiceState {
  bool active = false;     // a note is decided (or the engine plays the unprocessed sub)
  bool unsure = false;     // detection is unsure: the engine plays the unprocessed sub
  bool confident = false;  // the engine's fallback follows this
  float confidence = 0.0f;
  float note = 0.0f;  // the note last started or bent to; kept through a reset

  void start(float n, bool legato, VoiceCommands& voice) noexcept {
    note = n;
    active = true;
    unsure = false;
    confidence = 1.0f;
    confident = true;
    voice.start_note(n, legato);
  }
  void bend(float n, VoiceCommands& voice) noexcept {
    note = n;
    voice.bend_to(n);
  }
  // The voice hears the release only while something sounds.
  void end(VoiceCommands& voice) noexcept {
    if (active || unsure) voice.release();
    active = false;
    unsure = false;
    confident = false;
  }
  void enter_unsure() noexcept {
    active = true;
    unsure = true;
    confident = false;
    confidence = 0.0f;
  }
  void set_confidence(float c) noexcept {
    confidence = c;
    if (c < kUnconfidentBelow && confident)
      confident = false;
    else if (c > kConfidentAbove && !confident)
      confident = true;
  }
  // Forgets the note's state; the note and the confidence value stay.
  void clear() noexcept {
    active = false;
    unsure = false;
    confident = false;
  }
};

}  // namespace common::dsp::tracker
