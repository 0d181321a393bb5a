/*
 * Compares two Settings records field by field and reports what differs through SarnetParams.
 * Continuous fields are read through member pointers and may keep a gesture open over several
 * frames, with GestureFlags as the memory between calls. Stepped fields are first turned into
 * plain floats and finish their gesture within one call. Both kinds are normalized before they are
 * sent.
 */
#include "sarnet/link/settings_exchange.h"

#include <cmath>
#include <cstdint>

namespace sarnet {
namespace {

using core::Settings;

struct DraggedField {
  uint32_t param;
  float Settings::*field;
};

constexpr DraggedField kDragged[] = {
    {kLevel, &Settings::level},
    {kSplit, &Settings::split},
    {kDynamics, &Settings::dynamics},
    {kDrive, &Settings::drive},
    {kGlide, &Settings::glide},
    {kPhase, &Settings::phase},
    {kGate, &Settings::gate},
    {kKeep, &Settings::keep},
    {kGhost, &Settings::ghost},
    {kGhostFrom, &Settings::ghost_from},
    {kKickDuck, &Settings::kick_duck},
    {kKickRelease, &Settings::kick_release},
    {kKickOffset, &Settings::kick_offset},
    {kOutput, &Settings::output},
};

// Together with kDragged this must list each parameter once: one in neither table is never sent,
// and one in both is sent twice.
constexpr uint32_t kOneShot[] = {kOctave, kSource, kMode, kRetrigger, kSnap, kBypass, kKickLock, kNote, kScale, kBends};

// A stepped field as the plain value of its parameter (an index, a note, 0 or 1).
float stepped_plain(const Settings& s, uint32_t param) noexcept {
  auto flag = [](bool b) { return b ? 1.0f : 0.0f; };
  switch (param) {
    case kOctave:
      return static_cast<float>(s.octave);
    case kSource:
      return static_cast<float>(static_cast<uint8_t>(s.source));
    case kMode:
      return static_cast<float>(static_cast<uint8_t>(s.mode));
    case kRetrigger:
      return flag(s.retrigger);
    case kSnap:
      return flag(s.snap);
    case kBypass:
      return flag(s.bypass);
    case kKickLock:
      return flag(s.kick_lock);
    case kNote:
      return static_cast<float>(s.pitch.note);
    case kScale:
      return static_cast<float>(static_cast<uint8_t>(s.pitch.scale));
    case kBends:
      return flag(s.pitch.bends);
    // A parameter without a case reads 0 in both records, so its edits would never count as a
    // change.
    default:
      return 0.0f;
  }
}

// Unequal, where NaN against a number counts as a change and NaN against NaN does not.
bool changed(float a, float b) noexcept { return a != b && !(std::isnan(a) && std::isnan(b)); }

}  // namespace

bool follows_pointer(uint32_t param) noexcept {
  for (const auto& d : kDragged)
    if (d.param == param) return true;
  return false;
}

void exchange_settings(const Settings& before, const Settings& after, bool pointer_down, GestureFlags& gestures,
                       SarnetParams& params) noexcept {
  for (const auto& d : kDragged) {
    const float value = after.*d.field;
    bool& open = gestures.open[d.param];
    if (changed(before.*d.field, value)) {
      if (!open) params.begin_gesture(d.param);
      open = true;
      // A change to NaN gets this far too; normalize maps it to 0, so the parameter goes to its
      // minimum.
      params.set_from_editor(d.param, normalize(d.param, value));
    }
    // Tested outside the change branch, so a release without movement still closes the gesture;
    // that takes a call after the button is up.
    if (open && !pointer_down) {
      params.end_gesture(d.param);
      open = false;
    }
  }
  for (uint32_t p : kOneShot) {
    const float value = stepped_plain(after, p);
    if (!changed(stepped_plain(before, p), value)) continue;
    params.begin_gesture(p);
    params.set_from_editor(p, normalize(p, value));
    params.end_gesture(p);
  }
}

}  // namespace sarnet
