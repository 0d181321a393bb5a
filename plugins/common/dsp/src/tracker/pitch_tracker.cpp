#include "common/dsp/src/tracker/pitch_tracker.h"

#include <cmath>
#include <limits>

namespace common::dsp {
namespace {

// Float-to-count conversion: truncates toward zero and saturates, negatives and NaN give 0.
uint64_t to_count(float x) noexcept {
  if (!(x > 0.0f)) return 0;
  if (x >= 18446744073709551615.0f) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

uint32_t hops_for(float ms, float hop_ms, uint32_t minimum) noexcept {
  const int32_t n = round_half_away(ms / hop_ms);
  return n < static_cast<int32_t>(minimum) ? minimum : static_cast<uint32_t>(n);
}

}  // namespace

TrackerTiming tracker_timing(float sr) noexcept {
  TrackerTiming t{};
  const int32_t d = round_half_away(sr / 3000.0f);
  t.decimation = d < 1 ? 1u : static_cast<uint32_t>(d);
  t.analysis_rate = sr / static_cast<float>(t.decimation);
  t.tau_max = static_cast<uint32_t>(to_count(std::ceil(t.analysis_rate / 25.0f)));
  t.window_length = 2 * t.tau_max + 3;
  t.window_delay = static_cast<uint64_t>(t.decimation) * t.window_length;
  const uint64_t hop = to_count(std::floor(t.analysis_rate * 5.0f * 0.001f));
  t.hop = hop < 1 ? 1u : static_cast<uint32_t>(hop);
  t.hop_ms = static_cast<float>(t.hop) / t.analysis_rate * 1000.0f;
  t.confirm_hops = hops_for(40.0f, t.hop_ms, 2);
  t.octave_down_hops = hops_for(80.0f, t.hop_ms, 2);
  t.octave_up_hops = hops_for(200.0f, t.hop_ms, 2);
  t.quiet_hops = hops_for(20.0f, t.hop_ms, 1);
  t.gate_hold = to_count(sr * 20.0f * 0.001f);
  t.release_coef = std::exp(-1.0f / (sr * 30.0f * 0.001f));
  return t;
}

// Placeholder state until the tracker's analysis and decisions land.
struct PitchTracker::State {
  TrackerTiming timing;
  TrackerSettings settings;
  bool active = false;
  bool confident = false;
};

PitchTracker::PitchTracker(float sample_rate) : s_(std::make_unique<State>()) {
  s_->timing = tracker_timing(sample_rate);
}
PitchTracker::~PitchTracker() = default;

const TrackerTiming& PitchTracker::timing() const noexcept { return s_->timing; }
uint64_t PitchTracker::window_delay() const noexcept { return s_->timing.window_delay; }
void PitchTracker::apply_settings(const TrackerSettings& s, VoiceCommands& voice) noexcept {
  if (s.source != s_->settings.source) voice.release();
  s_->settings = s;
}
void PitchTracker::note_on(uint8_t) noexcept {}
void PitchTracker::note_off(uint8_t) noexcept {}
void PitchTracker::step(float, VoiceCommands&) noexcept {}
void PitchTracker::reset() noexcept {}
bool PitchTracker::active() const noexcept { return s_->active; }
bool PitchTracker::confident() const noexcept { return s_->confident; }
Source PitchTracker::source() const noexcept { return s_->settings.source; }
const PitchTracker::State& PitchTracker::state() const noexcept { return *s_; }

}  // namespace common::dsp
