#include "sarnet/core/voice.h"

#include <cmath>

#include "common/dsp/pitch/pitch.h"

namespace sarnet::core {
namespace {

// Restart `main` at the start phase, first moving the sounding note into the tail if asked.
void restart_main(Voice& v, float phase_deg, float hz, bool keep_tail) noexcept {
  if (keep_tail) {
    v.tail = v.main;
    v.tail_gain = 1.0f;
  }
  v.main.cycle_phase = start_cycles(phase_deg);
  v.main.freq_hz = hz;
  v.main.target_hz = hz;
  v.main.env = 0.0f;
  v.main.released = false;
}

}  // namespace

float note_hz(float p, int32_t octave) noexcept {
  return common::dsp::note_to_hz(p + 12.0f * static_cast<float>(octave));
}

float start_cycles(float phase_deg) noexcept {
  const float c = phase_deg / 360.0f;
  return c >= 1.0f ? c - 1.0f : c;
}

void start_note(Voice& v, const Settings& s, float p, bool legato) noexcept {
  const float n = s.snap ? std::round(p) : p;  // std::round: halves away from zero
  const float h = note_hz(n, s.octave);
  v.note = n;
  if (v.main.env > kSoundingEnv) {
    if (legato && !v.main.released) {
      v.main.target_hz = h;  // glide; nothing else changes
      return;
    }
    if (v.main.released || s.retrigger) {
      restart_main(v, s.phase, h, true);
    } else {  // held note without retrigger: jump in frequency, phase and envelope run on
      v.main.freq_hz = h;
      v.main.target_hz = h;
    }
  } else {
    restart_main(v, s.phase, h, false);
  }
  v.note_peak_rms = 0.0f;
  v.restart_analysis = true;
}

void bend_to(Voice& v, const Settings& s, float p) noexcept {
  // With Snap the sine keeps its semitone through bends and vibrato, unless the note has
  // clearly settled nearer another one (a string that started sharp): it moves there.
  const float n = s.snap ? common::dsp::snapped_bend(v.note, p) : p;
  if (s.snap && n == v.note) return;
  v.note = n;
  v.main.target_hz = note_hz(v.note, s.octave);
}

void release(Voice& v) noexcept { v.main.released = true; }

void kick_restart(Voice& v, float phase_deg) noexcept {
  if (v.main.env <= kSoundingEnv || v.main.released) return;
  v.tail = v.main;
  v.tail_gain = 1.0f;
  v.main.cycle_phase = start_cycles(phase_deg);
  v.main.env = 0.0f;  // frequency and glide target run on
}

void VoiceControl::start_note(float p, bool legato) noexcept { sarnet::core::start_note(voice_, settings_, p, legato); }
void VoiceControl::bend_to(float p) noexcept { sarnet::core::bend_to(voice_, settings_, p); }
void VoiceControl::release() noexcept { sarnet::core::release(voice_); }

}  // namespace sarnet::core
