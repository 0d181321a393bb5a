#pragma once
// The engine's view of all 24 parameters, and the monitor flags passed with every frame.
#include <cstdint>

#include "common/dsp/pitch/pitch.h"

namespace sarnet::core {

using common::dsp::Pitch;
using common::dsp::Scale;
using common::dsp::Source;

enum class Mode : uint8_t { Replace = 0, Enhance = 1 };

struct Settings {
  float level = -9.0f;        // dBFS, peak level of the new sub
  float split = 90.0f;        // Hz, crossover frequency
  float dynamics = 0.0f;      // %
  float drive = 0.0f;         // %
  float ghost = 0.0f;         // %
  float ghost_from = 300.0f;  // Hz
  int32_t octave = 0;
  float glide = 0.0f;          // ms
  float phase = 0.0f;          // degrees
  float gate = -42.0f;         // dB
  float keep = 0.0f;           // %
  float output = 0.0f;         // dB
  float kick_duck = 6.0f;      // dB
  float kick_release = 80.0f;  // ms
  float kick_offset = 0.0f;    // ms, negative = before the kick
  Source source = Source::Audio;
  Pitch pitch;  // bends, scale, note
  Mode mode = Mode::Replace;
  bool retrigger = true;
  bool snap = true;
  bool bypass = false;
  bool kick_lock = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// nullptr when the record is valid, else the first failure: "Note out of range",
// "non-finite setting" or "setting out of range".
const char* validate(const Settings& s) noexcept;

// Set by the editor, effective only while it is open, never saved.
struct MonitorFlags {
  bool solo_sub = false;
  bool phone = false;
  bool audition = false;
};

}  // namespace sarnet::core
