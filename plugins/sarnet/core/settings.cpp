#include "sarnet/core/settings.h"

#include <cmath>
#include <cstdlib>

namespace sarnet::core {
namespace {
bool in(float v, float lo, float hi) { return v >= lo && v <= hi; }
}  // namespace

const char* validate(const Settings& s) noexcept {
  if (const char* e = common::dsp::validate(s.pitch)) return e;

  const float first[] = {s.level,      s.split, s.dynamics, s.drive, s.ghost,
                         s.ghost_from, s.glide, s.phase,    s.gate,  s.keep};
  for (float v : first)
    if (!std::isfinite(v)) return "non-finite setting";
  const float second[] = {s.output, s.kick_duck, s.kick_release, s.kick_offset};
  for (float v : second)
    if (!std::isfinite(v)) return "non-finite setting";

  const bool ok = in(s.level, -30, 0) && in(s.split, 40, 200) && in(s.dynamics, 0, 100) && in(s.drive, 0, 100) &&
                  in(s.ghost, 0, 100) && in(s.ghost_from, 150, 600) && s.octave >= -2 && s.octave <= 1 &&
                  in(s.glide, 0, 200) && in(s.phase, 0, 360) && in(s.gate, -60, -20) && in(s.keep, 0, 100) &&
                  std::fabs(s.output) <= 12.0f && in(s.kick_duck, 0, 24) && in(s.kick_release, 10, 300) &&
                  std::fabs(s.kick_offset) <= 30.0f;
  return ok ? nullptr : "setting out of range";
}

}  // namespace sarnet::core
