#include "common/dsp/tracker/window_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace common::dsp {
namespace {

constexpr float kMinHz = 25.0f;
constexpr float kMaxHz = 250.0f;
constexpr float kMinClarity = 0.5f;
// The quiet level sits at the gate's lower hysteresis edge.
constexpr float kQuietBelowGateDb = 6.0f;

}  // namespace

float key_lock(float x, Scale scale, uint8_t root_note) noexcept {
  if (scale == Scale::Free) return x;
  const int64_t root = root_note % 12;
  const int64_t r = round_half_away(x);
  int64_t best = r;
  float best_distance = std::numeric_limits<float>::max();
  // Fifteen consecutive semitones always hold an allowed pitch class.
  for (int64_t j = r - 7; j <= r + 7; ++j) {
    const int pc = static_cast<int>((((j - root) % 12) + 12) % 12);
    const float distance = std::fabs(static_cast<float>(j) - x);
    if (scale_allows(scale, pc) && distance < best_distance) {
      best = j;
      best_distance = distance;
    }
  }
  return static_cast<float>(best);
}

WindowAnalysis analyse_window(PitchTracker::State& s) noexcept {
  // Oldest first: the ring from the write index to its end, then from its start.
  const auto split = s.window.begin() + s.write_index;
  std::copy(s.window.begin(), split, std::copy(split, s.window.end(), s.linear.begin()));

  // The oldest hop is the audio the engine is about to output.
  const size_t m = std::min<size_t>(s.timing.hop, s.window.size());
  float sum = 0.0f;
  for (size_t j = 0; j < m; ++j) sum += s.linear[j] * s.linear[j];
  const float ms = sum / static_cast<float>(m);
  const float quiet_rms = std::pow(10.0f, (s.settings.gate_db - kQuietBelowGateDb) / 20.0f);
  if (ms < quiet_rms * quiet_rms) return WindowAnalysis::quiet();

  const auto estimate = detect(s.detector, s.linear, s.timing.analysis_rate, kMinHz, kMaxHz);
  if (!estimate || !(estimate->clarity >= kMinClarity)) return WindowAnalysis::unsure();
  const float note = hz_to_note(estimate->frequency_hz);
  return WindowAnalysis::pitched(key_lock(note, s.settings.pitch.scale, s.settings.pitch.note));
}

}  // namespace common::dsp
