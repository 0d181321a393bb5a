#include "common/dsp/tracker/window_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/dsp/tracker/tracker_config.h"

namespace common::dsp {
namespace {

constexpr TrackerConfig kConfig = kTrackerConfig;
// The whole-window analysis of the fixed-note source keeps its own, lower clarity floor.
constexpr float kWindowMinClarity = 0.5f;

// Input samples from the decimated sample `back` places before the newest to the newest.
uint64_t input_samples(const PitchTracker::State& s, size_t back) noexcept {
  return static_cast<uint64_t>(back) * s.timing.decimation;
}

// At half a note's period its fundamental is in antiphase, so the normalised difference there
// lies far above 1 for any note whose fundamental sounds. A window that nearly repeats at half
// the chosen lag holds the note an octave higher, and the detector took its second period.
bool repeats_at_half(const PeriodDetector& d, uint32_t lag, float min_lag) noexcept {
  const size_t half = lag / 2;
  if (static_cast<float>(half) < min_lag || half < 2) return false;
  const float best = lag % 2 ? std::fmin(d.cmnd[half], d.cmnd[half + 1]) : d.cmnd[half];
  return best < kConfig.half_lag_repeat;
}

}  // namespace

float quiet_level(const PitchTracker::State& s) noexcept {
  return std::pow(10.0f, (s.settings.gate_db - kConfig.quiet_below_gate_db) / 20.0f);
}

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
  const float quiet = quiet_level(s);
  if (ms < quiet * quiet) return WindowAnalysis::quiet();

  const auto estimate =
      detect(s.detector, s.linear, s.timing.analysis_rate, kConfig.min_hz, kConfig.max_hz);
  if (!estimate || !(estimate->clarity >= kWindowMinClarity)) return WindowAnalysis::unsure();
  const float note = hz_to_note(estimate->frequency_hz);
  return WindowAnalysis::pitched(key_lock(note, s.settings.pitch.scale, s.settings.pitch.note));
}

Reading read_newest(PitchTracker::State& s) noexcept {
  // Newest first: the ring backwards from the slot before the write index.
  const auto split = s.window.rbegin() + static_cast<std::ptrdiff_t>(s.window.size() - s.write_index);
  std::copy(s.window.rbegin(), split,
            std::copy(split, s.window.rend(), s.newest.begin()));

  Reading r;
  const size_t m = std::min<size_t>(s.timing.hop, s.newest.size());
  float sum = 0.0f;
  for (size_t j = 0; j < m; ++j) {
    sum += s.newest[j] * s.newest[j];
    r.hop_peak = std::fmax(r.hop_peak, std::fabs(s.newest[j]));
  }
  const float quiet = quiet_level(s);
  if (sum / static_cast<float>(m) < quiet * quiet) return r;  // Quiet

  r.kind = WindowAnalysis::Kind::Unsure;
  const auto estimate = detect_compared(s.detector, s.newest, s.timing.compare,
                                        s.timing.analysis_rate, kConfig.min_hz, kConfig.max_hz);
  if (!estimate || !(estimate->clarity >= kConfig.min_clarity)) return r;
  // A dip still falling at the longest lag searched belongs to a period beyond the range
  // (a fundamental below the lowest note): no reading.
  const uint32_t lag = estimate->lag;
  if (lag + 2 >= s.timing.tau_max && s.detector.cmnd[lag + 1] <= s.detector.cmnd[lag]) return r;
  float heard = hz_to_note(estimate->frequency_hz);
  r.octave_doubt = repeats_at_half(s.detector, estimate->lag, s.timing.analysis_rate / kConfig.max_hz);
  if (r.octave_doubt) heard += 12.0f;
  r.kind = WindowAnalysis::Kind::Pitched;
  r.note = key_lock(heard, s.settings.pitch.scale, s.settings.pitch.note);
  r.period = s.timing.analysis_rate / note_to_hz(heard);
  r.span = input_samples(s, s.timing.compare + estimate->lag + 1);
  return r;
}

uint64_t locate_change(const PitchTracker::State& s, float period, float old_period) noexcept {
  const std::vector<float>& x = s.newest;  // newest first
  const size_t n = x.size();
  const auto p = static_cast<size_t>(std::max(2, round_half_away(period)));
  const auto q = old_period > 0.0f ? static_cast<size_t>(std::max(2, round_half_away(old_period))) : 0;
  const size_t block = std::max<size_t>(p, s.timing.hop);
  if (block + std::max(p, q) >= n) return input_samples(s, n);
  // Error of sample j against one period earlier, and the power of the pair.
  auto error = [&x](size_t j, size_t lag) { const float e = x[j] - x[j + lag]; return e * e; };
  auto power = [&x](size_t j, size_t lag) { return x[j] * x[j] + x[j + lag] * x[j + lag]; };
  float en = 0.0f, pn = 0.0f, eo = 0.0f, po = 0.0f;
  for (size_t j = 0; j < block; ++j) {
    en += error(j, p);
    pn += power(j, p);
    if (q) eo += error(j, q), po += power(j, q);
  }
  // Blocks [j, j + block) move back from the newest sample while the new period explains
  // them, and explains them better than the old one.
  size_t j = 0;
  const size_t last = n - block - std::max(p, q) - 1;
  for (; j < last; ++j) {
    const float rn = pn > 0.0f ? en / pn : 0.0f;
    const float ro = q && po > 0.0f ? eo / po : 1.0f;
    if (!(rn < kConfig.locate_limit && rn <= ro)) break;
    en += error(j + block, p) - error(j, p);
    pn += power(j + block, p) - power(j, p);
    if (q) eo += error(j + block, q) - error(j, q), po += power(j + block, q) - power(j, q);
  }
  // The block that failed reaches p samples further back with its lagged copy; the change
  // lies where the new period's comparisons start to straddle it.
  const float back = static_cast<float>(j + p) + static_cast<float>(block) * (1.0f - kConfig.locate_limit);
  return input_samples(s, std::min(static_cast<size_t>(back), n));
}

uint64_t find_rise(const PitchTracker::State& s, float level) noexcept {
  // The earliest sample of the newest hop at or above `level`, counted back from the newest.
  const size_t m = std::min<size_t>(s.timing.hop, s.newest.size());
  size_t first = 0;
  for (size_t j = 0; j < m; ++j)
    if (std::fabs(s.newest[j]) >= level) first = j;
  return input_samples(s, first);
}

}  // namespace common::dsp
