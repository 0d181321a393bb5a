#pragma once
// The editor's own state, created once per plug-in instance with the editor object: it
// survives closing and reopening the window and is never saved.
#include <limits>
#include <string>

#include "common/ui/help_line.h"
#include "sarnet/core/feedback.h"
#include "sarnet/link/settings_exchange.h"

namespace sarnet::ui {

inline constexpr const char* kFirstUseHint =
    "Put Sarnet on the bass, set Split just above the sub, then set Sub level once for every "
    "patch.";

// What the editor shows until the first snapshot arrives: levels and harmonics at -120 (none),
// no kick sums (NaN), a 60 ms scope span at 48 kHz, no note.
inline core::Feedback initial_feedback() noexcept {
  core::Feedback f{};
  const float none = std::numeric_limits<float>::quiet_NaN();
  f.note_hz = 0.0f;
  f.low_band_db = -120.0f;
  f.new_sub_db = -120.0f;
  f.present_db.fill(-120.0f);
  f.ghost_db.fill(-120.0f);
  f.ghost_start_hz = 300.0f;
  f.kick_count = 0;
  f.last_sum_db = none;
  f.last_offset_ms = 0.0f;
  f.audition_sum_db.fill(none);
  f.scope_span_ms = 60.0f;
  f.latency_samples = 0;
  f.sample_rate = 48000.0f;
  f.note_valid = false;
  f.note_midi = 0;
  f.fallback = false;
  return f;
}

struct EditorUiState {
  common::ui::HelpLine hint{kFirstUseHint};  // the footer line, gathered anew every frame
  // The latest snapshot, with low_band_db and new_sub_db held as falling peaks.
  core::Feedback feedback = initial_feedback();
  bool solo_sub = false;      // SOLO SUB, off at every opening
  bool phone = false;         // PHONE, off at every opening
  bool audition = false;      // AUDITION running, off at every opening
  bool pointer_down = false;  // any pointer button held this frame
  bool advanced = false;      // false: MAIN view
  GestureFlags gestures;      // one open-gesture flag per knob-driven parameter
  // Octave's float copy while its knob is being dragged (NaN otherwise), so a slow drag adds
  // up to whole octaves instead of being rounded away every frame.
  float octave_drag = std::numeric_limits<float>::quiet_NaN();
  // Until when (ImGui time, seconds) a wheel burst holds its gestures open: pointer_down stays
  // set until then.
  double wheel_hold_until = 0.0;
};

// How long the wheel must rest before its burst's gestures end: longer than the gap between
// notches of one turn of the wheel, short enough that the host sees the end at once.
inline constexpr double kWheelBurstSeconds = 0.3;

}  // namespace sarnet::ui
