/*
 * Builds fixed settings and a computed signal with no random part, so equal arguments give equal
 * input.
 */
#include "support/workload.h"

#include <cmath>
#include <numbers>

namespace test {

sarnet::core::Settings everything_on() {
  sarnet::core::Settings s;
  s.ghost = 100;
  s.ghost_from = 150;
  s.drive = 60;
  s.dynamics = 70;
  s.glide = 30;
  s.kick_lock = true;
  s.keep = 30;
  s.output = 6;
  s.phase = 45;
  return s;
}

BassAndKick bass_and_kick(float sample_rate, size_t frames, size_t kick_every) {
  BassAndKick x;
  x.l.reserve(frames);
  x.r.reserve(frames);
  x.kick.reserve(frames);
  const double w = 2.0 * std::numbers::pi / static_cast<double>(sample_rate);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i);
    // The phase comes from the frame index in double precision, so no error accumulates over long
    // inputs.
    const auto bass = static_cast<float>(0.4 * std::sin(w * 55.0 * t) + 0.08 * std::sin(w * 165.0 * t));
    x.l.push_back(bass);
    x.r.push_back(0.9f * bass);
    const auto k = static_cast<float>(i % kick_every);
    // `kick_every` must not be 0. By frame 400 the envelope has fallen to exp(-5), about 0.007, so
    // the cut is small.
    x.kick.push_back(k < 400.0f ? 0.9f * std::exp(-k / 80.0f) * std::sin(0.02f * k) : 0.0f);
  }
  return x;
}

}  // namespace test
