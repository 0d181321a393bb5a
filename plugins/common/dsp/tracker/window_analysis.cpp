#include "common/dsp/tracker/window_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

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
// The same holds at a third of the lag and at two thirds: a window that nearly repeats at
// both holds the note three times higher, whose third period the detector took.
bool repeats_at(const PeriodDetector& d, uint32_t lag, uint32_t parts, float min_lag) noexcept {
  if (static_cast<float>(lag) < min_lag * static_cast<float>(parts) || lag < 2 * parts) return false;
  for (uint32_t j = 1; j < parts; ++j) {
    const size_t at = lag * j / parts;
    const float best = (lag * j) % parts ? std::fmin(d.cmnd[at], d.cmnd[at + 1]) : d.cmnd[at];
    if (!(best < kConfig.half_lag_repeat)) return false;
  }
  return true;
}

// A held low string often loses its fundamental before its second harmonic, and the
// detector then takes the harmonic's period. The window still repeats at twice that lag, and
// clearly better there than at the lag itself, which a note of the shorter period does not.
bool repeats_better_at_double(const PeriodDetector& d, uint32_t lag, uint32_t tau_max) noexcept {
  const size_t twice = 2 * static_cast<size_t>(lag);
  if (twice > tau_max) return false;
  const float at_double = std::fmin(d.cmnd[twice], std::fmin(d.cmnd[twice - 1], d.cmnd[twice + 1]));
  return d.cmnd[lag] - at_double >= kConfig.double_lag_gain;
}

// Newest first: the ring `ring` backwards from the slot before the write index, into `out`.
void copy_newest(std::span<const float> ring, uint32_t write_index, std::vector<float>& out) noexcept {
  const auto split = ring.rbegin() + static_cast<std::ptrdiff_t>(ring.size() - write_index);
  std::copy(ring.rbegin(), split, std::copy(split, ring.rend(), out.begin()));
}

struct Detection {
  std::optional<PeriodEstimate> estimate;
  const PeriodDetector* detector = nullptr;
};

// The interval between two readings in semitones, and the nearest whole ratio of their
// periods: 1 for one note, 2 for an octave, and so on.
struct Interval {
  float semitones;
  float ratio;
};

Interval interval(const PeriodEstimate& a, const PeriodEstimate& b) noexcept {
  const float ratio = a.frequency_hz / b.frequency_hz;
  return {std::fabs(12.0f * std::log2(ratio)), std::round(ratio >= 1.0f ? ratio : 1.0f / ratio)};
}

// The newest audio's reading from the plain window, or from the tilted one where the plain
// reading is unclear or was pulled off the note by a partial below it; nothing when neither
// reads the note clearly enough.
Detection detect_newest(PitchTracker::State& s) noexcept {
  copy_newest(s.front.tilted(), s.front.write_index(), s.tilted_newest);
  const auto read = [&s](PeriodDetector& d, const std::vector<float>& x) {
    return detect_compared(d, x, s.timing.compare, s.timing.analysis_rate, kConfig.min_hz, kConfig.max_hz);
  };
  const Detection plain{read(s.detector, s.newest), &s.detector};
  const Detection tilted{read(s.tilted_detector, s.tilted_newest), &s.tilted_detector};
  const auto clear = [](const Detection& d) { return d.estimate && d.estimate->clarity >= kConfig.min_clarity; };
  if (!clear(plain)) return clear(tilted) ? tilted : Detection{};
  if (!tilted.estimate) return plain;
  // A note's period repeats in both windows (the tilt only weighs its partials anew); a
  // partial below the note, with no harmonics of its own, repeats only where it dominates.
  // A plain reading whose period the tilted window does not repeat at was pulled off the note.
  const std::vector<float>& c = s.tilted_detector.cmnd;
  const uint32_t lag = plain.estimate->lag;
  const bool pulled = std::fmin(c[lag], std::fmin(c[lag - 1], c[lag + 1])) > kConfig.pulled_repeat;
  const Interval apart = interval(*tilted.estimate, *plain.estimate);
  // Readings within a semitone name one note; a pulled plain reading lies off its pitch.
  if (apart.semitones <= 1.0f) return pulled && clear(tilted) ? tilted : plain;
  // Where one period is a whole multiple of the other, the two read one series of harmonics,
  // and the plain window's fundamental decides.
  if (std::fabs(apart.semitones - 12.0f * std::log2(apart.ratio)) <= 1.0f) return plain;
  // Otherwise a pulled plain reading is the partial itself: the tilted reading names the
  // note, even while what is left of the partial there keeps it below the floor.
  if (pulled) return tilted;
  return clear(tilted) && tilted.estimate->clarity > plain.estimate->clarity - kConfig.tilted_margin ? tilted : plain;
}

}  // namespace

float quiet_level(const PitchTracker::State& s) noexcept {
  return db_to_amplitude(s.settings.gate_db - kConfig.quiet_below_gate_db);
}

float start_level(const PitchTracker::State& s) noexcept {
  return db_to_amplitude(s.settings.gate_db - kConfig.start_below_gate_db);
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
  const std::span<const float> window = s.front.window();
  const auto split = window.begin() + s.front.write_index();
  std::copy(window.begin(), split, std::copy(split, window.end(), s.linear.begin()));

  // The oldest hop is the audio the engine is about to output.
  const size_t m = std::min<size_t>(s.timing.hop, window.size());
  float sum = 0.0f;
  for (size_t j = 0; j < m; ++j) sum += s.linear[j] * s.linear[j];
  const float ms = sum / static_cast<float>(m);
  const float quiet = quiet_level(s);
  if (ms < quiet * quiet) return WindowAnalysis::quiet();

  const auto estimate = detect(s.detector, s.linear, s.timing.analysis_rate, kConfig.min_hz, kConfig.max_hz);
  if (!estimate || !(estimate->clarity >= kWindowMinClarity)) return WindowAnalysis::unsure();
  const float note = hz_to_note(estimate->frequency_hz);
  return WindowAnalysis::pitched(key_lock(note, s.settings.pitch.scale, s.settings.pitch.note));
}

Reading read_newest(PitchTracker::State& s) noexcept {
  copy_newest(s.front.window(), s.front.write_index(), s.newest);

  Reading r;
  const size_t hop = std::min<size_t>(s.timing.hop, s.newest.size());
  for (size_t j = 0; j < hop; ++j) r.hop_peak = std::fmax(r.hop_peak, std::fabs(s.newest[j]));
  // A low note's period is longer than a hop, and the low-passed wave of a plucked string
  // can lie near zero for most of a period: the quiet test spans one period of the note that
  // plays, so a hop between its peaks does not read as silence.
  const tracker::Playing* sounding = s.plan.sounding();
  const float held_period = sounding != nullptr ? sounding->period : 0.0f;
  const size_t m =
      std::clamp<size_t>(static_cast<size_t>(std::lround(std::fmax(held_period, 0.0f))), hop, s.newest.size());
  float sum = 0.0f;
  for (size_t j = 0; j < m; ++j) sum += s.newest[j] * s.newest[j];
  const float quiet = quiet_level(s);
  if (sum / static_cast<float>(m) < quiet * quiet) {
    r.span = input_samples(s, m);
    return r;  // Quiet
  }

  r.kind = WindowAnalysis::Kind::Unsure;
  const auto [estimate, detector] = detect_newest(s);
  if (!estimate) return r;
  const PeriodDetector& d = *detector;
  // A dip still falling at the longest lag searched belongs to a period beyond the range
  // (a fundamental below the lowest note): no reading.
  const uint32_t lag = estimate->lag;
  if (lag + 2 >= s.timing.tau_max && d.cmnd[lag + 1] <= d.cmnd[lag]) return r;
  const float min_lag = s.timing.analysis_rate / kConfig.max_hz;
  const bool third = repeats_at(d, lag, 3, min_lag);
  float heard = hz_to_note(estimate->frequency_hz * (third ? 3.0f : 1.0f));
  r.octave_doubt = !third && repeats_at(d, lag, 2, min_lag);
  if (r.octave_doubt)
    heard += 12.0f;
  else if (!third)
    r.octave_doubt = repeats_better_at_double(d, lag, s.timing.tau_max);
  r.kind = WindowAnalysis::Kind::Pitched;
  r.note = key_lock(heard, s.settings.pitch.scale, s.settings.pitch.note);
  r.period = s.timing.analysis_rate / note_to_hz(heard);
  r.span = input_samples(s, s.timing.compare + estimate->lag + 1);
  const size_t period = std::clamp<size_t>(static_cast<size_t>(std::lround(r.period)), 1, s.newest.size());
  float power = 0.0f;
  for (size_t j = 0; j < period; ++j) power += s.newest[j] * s.newest[j];
  r.power = power / static_cast<float>(period);
  return r;
}

}  // namespace common::dsp
