#include "common/dsp/tracker/window_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

// Decimated samples in `ms` milliseconds.
size_t analysis_samples(const PitchTracker::State& s, float ms) noexcept {
  return static_cast<size_t>(s.timing.analysis_rate * ms * 0.001f);
}

// The magnitude of the window's sample `back` places before the newest, read from the ring.
float magnitude_back(const PitchTracker::State& s, size_t back) noexcept {
  const size_t n = s.window.size();
  return std::fabs(s.window[(s.write_index + n - 1 - back) % n]);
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
void copy_newest(const std::vector<float>& ring, uint32_t write_index, std::vector<float>& out) noexcept {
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
  copy_newest(s.tilted, s.write_index, s.tilted_newest);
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
  const auto split = s.window.begin() + s.write_index;
  std::copy(s.window.begin(), split, std::copy(split, s.window.end(), s.linear.begin()));

  // The oldest hop is the audio the engine is about to output.
  const size_t m = std::min<size_t>(s.timing.hop, s.window.size());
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
  copy_newest(s.window, s.write_index, s.newest);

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

namespace {

constexpr size_t kMaxWindow = 256;  // the window's length at every rate is below this

struct Split {
  float cost;
  size_t at;
};

// The best split of the newest-first window `x` for new period p and old period q: the change
// lies c samples back. Samples before it compared with one new period further back
// (j + p < c) fit the new note; samples from it on compared with one old period further back
// fit the old one. The cost of a split at c is what neither explains: the new-period error
// over [0, c - p) plus the old-period error from c on; the p samples whose comparison
// straddles the change count for neither.
Split best_split(const std::vector<float>& x, size_t p, size_t q, float tolerance, std::vector<float>& sums) noexcept {
  const size_t n = std::min(x.size(), kMaxWindow);
  float u = 0.0f;
  for (size_t j = 0; j + p < n; ++j) {
    sums[j] = u;  // new-period error over [0, j)
    const float e = x[j] - x[j + p];
    u += e * e;
  }
  sums[n - p] = u;
  float v_after = 0.0f;  // old-period error over [c, n - q); none once c passes n - q
  for (size_t j = p; j + q < n; ++j) {
    const float e = x[j] - x[j + q];
    v_after += e * e;
  }
  // Near the window's old end the old note has no comparisons left and the costs level
  // off; among splits as good as the best (within `tolerance`), the earliest is taken, where
  // the new period stops explaining the audio.
  float cost_at[kMaxWindow];
  Split best{std::numeric_limits<float>::max(), p};
  for (size_t c = p; c < n; ++c) {
    cost_at[c] = sums[c - p] + v_after;
    if (cost_at[c] < best.cost) best = {cost_at[c], c};
    if (c + q < n) {
      const float e = x[c] - x[c + q];
      v_after -= e * e;
    }
  }
  for (size_t c = best.at + 1; c < n && cost_at[c] <= best.cost + tolerance; ++c) best.at = c;
  return best;
}

// The stretch [j - half, j + half) of the newest-first window `x` against the stretch one
// period `q` (fractional) older, at the gain that fits best (a note that swells or decays
// still repeats), slid one sample older at a time.
class PeriodFit {
 public:
  PeriodFit(const std::vector<float>& x, float q) noexcept
      : x_(x),
        n_(std::min(x.size(), kMaxWindow)),
        whole_(static_cast<size_t>(q)),
        frac_(q - static_cast<float>(whole_)),
        half_(std::max<size_t>(whole_ / 4, 2)) {}

  size_t whole() const noexcept { return whole_; }
  size_t half() const noexcept { return half_; }
  // Whether the stretch around `j` and the period before it lie inside the window (with one
  // sample to spare).
  bool fits(size_t j) const noexcept { return j >= half_ && j + half_ + whole_ + 1 < n_; }

  void start(size_t j) noexcept {
    sxx_ = syy_ = sxy_ = 0.0f;
    for (size_t k = j - half_; k < j + half_; ++k) add(k, 1.0f);
    at_ = j;
  }
  // One sample older; false at the window's old end.
  bool slide() noexcept {
    if (at_ + half_ + whole_ + 1 >= n_) return false;
    add(at_ + half_, 1.0f);
    add(at_ - half_, -1.0f);
    ++at_;
    return true;
  }
  size_t at() const noexcept { return at_; }
  float energy() const noexcept { return sxx_; }
  // The stretch's energy the period before it does not explain.
  float unexplained() const noexcept { return std::fmax(sxx_ - (syy_ > 0.0f ? sxy_ * sxy_ / syy_ : 0.0f), 0.0f); }

 private:
  float before(size_t k) const noexcept { return (1.0f - frac_) * x_[k + whole_] + frac_ * x_[k + whole_ + 1]; }
  void add(size_t k, float sign) noexcept {
    const float y = before(k);
    sxx_ += sign * x_[k] * x_[k];
    syy_ += sign * y * y;
    sxy_ += sign * x_[k] * y;
  }

  const std::vector<float>& x_;
  size_t n_, whole_;
  float frac_;
  size_t half_;
  size_t at_ = 0;
  float sxx_ = 0.0f, syy_ = 0.0f, sxy_ = 0.0f;
};

// A new note often begins while the old one still rings (on another string, or in the old
// note's release): where both sound, neither period explains the audio alone, and the split
// lands where the old note has faded. From the split on, older, each stretch is compared with
// the stretch one old period `q` before it: what the old note explains counts against the new
// note, what it leaves unexplained beyond `ring_residual` of the stretch's energy counts for
// it. The new note began where that running count peaks, provided the old period explains the
// audio older than the peak: at least a quarter period of it, leaving on average at most half
// the threshold unexplained. Nothing when it does not, or the window holds too little of it.
std::optional<size_t> back_to_old_note(const std::vector<float>& x, size_t at, float q) noexcept {
  PeriodFit fit(x, q);
  if (!fit.fits(at)) return std::nullopt;
  fit.start(at);
  float count = 0.0f, peak = 0.0f, energy_since_peak = 0.0f;
  size_t change = at;
  do {
    count += fit.unexplained() - kConfig.ring_residual * fit.energy();
    energy_since_peak += fit.energy();
    if (count > peak) {
      peak = count;
      change = fit.at() + 1;
      energy_since_peak = 0.0f;
    }
  } while (fit.slide());
  const bool explained =
      fit.at() >= change + fit.whole() / 4 && count <= peak - 0.5f * kConfig.ring_residual * energy_since_peak;
  if (!explained) return std::nullopt;
  return change;
}

// A new pluck's first trace (a pick's or a finger's touch, a slow start) can lie far below
// its attack and below the fading tail of the note before it: it began where the old note's
// period `q` last explained the audio: the newest stretch, searched back from `at`, that it
// leaves less than `tail_residual` unexplained for at least a quarter period on end. A stretch
// below `silent` ends the search: the note began after it. `at` when neither lies in the
// window.
size_t after_old_note(const std::vector<float>& x, size_t at, float q, float silent) noexcept {
  PeriodFit fit(x, q);
  const size_t from = std::max(at, fit.half());
  if (!fit.fits(from)) return at;
  fit.start(from);
  const float floor = silent * silent * static_cast<float>(2 * fit.half());
  const size_t sustained = std::max<size_t>(fit.whole() / 4, 1);
  size_t explained_from = from, run = 0;
  do {
    if (fit.energy() < floor) return std::max(at, fit.at() - fit.half());
    if (fit.unexplained() < kConfig.tail_residual * fit.energy()) {
      if (run++ == 0) explained_from = fit.at();
      if (run >= sustained) return explained_from;
    } else {
      run = 0;
    }
  } while (fit.slide());
  return at;
}

}  // namespace

LocatedChange locate_change(PitchTracker::State& s, float period, float old_period) noexcept {
  const size_t n = s.newest.size();
  const int32_t p0 = std::max(3, round_half_away(period));
  const int32_t q0 = std::max(3, round_half_away(old_period > 0.0f ? old_period : period));
  // The periods come from readings, to a lag or so: the whole lags around them are tried,
  // and the pair that explains the window best places the change.
  float energy = 0.0f;
  for (float v : s.newest) energy += v * v;
  const float tolerance = kConfig.locate_tolerance * energy;
  Split best{std::numeric_limits<float>::max(), n};
  for (int32_t p = p0 - 1; p <= p0 + 1; ++p) {
    if (static_cast<size_t>(p) + 2 >= n) continue;
    for (int32_t q = q0 - 1; q <= q0 + 1; ++q) {
      if (static_cast<size_t>(q) + 2 >= n) continue;
      const Split split = best_split(s.newest, static_cast<size_t>(p), static_cast<size_t>(q), tolerance, s.linear);
      if (split.cost < best.cost) best = split;
    }
  }
  const std::optional<size_t> old_note =
      old_period > 0.0f && best.at < n ? back_to_old_note(s.newest, best.at, old_period) : std::nullopt;
  return {input_samples(s, old_note.value_or(best.at)), old_note.has_value()};
}

uint64_t find_start(const PitchTracker::State& s, float level) noexcept {
  // Back from the newest decimated sample, as long as the signal reached `level` within the
  // last `quiet_run` samples; the earliest sample that reached it is where the note begins.
  const size_t n = s.window.size();
  const size_t quiet_run = analysis_samples(s, kConfig.start_quiet_ms);
  const size_t limit = analysis_samples(s, kConfig.start_search_ms);
  size_t earliest = 0;
  for (size_t back = 0; back < std::min(limit, n) && back <= earliest + quiet_run; ++back)
    if (magnitude_back(s, back) >= level) earliest = back;
  return input_samples(s, earliest);
}

uint64_t find_rise(const PitchTracker::State& s, float level) noexcept {
  // The earliest sample of the newest hop at or above `level`, counted back from the newest.
  const size_t m = std::min<size_t>(s.timing.hop, s.newest.size());
  size_t first = 0;
  for (size_t j = 0; j < m; ++j)
    if (std::fabs(s.newest[j]) >= level) first = j;
  return input_samples(s, first);
}

uint64_t find_dip(const PitchTracker::State& s, uint64_t rise, float period) noexcept {
  const size_t n = s.window.size();
  const size_t span =
      period >= 1.0f ? std::min<size_t>(static_cast<size_t>(period), s.timing.tau_max) : s.timing.tau_max;
  // The loudest sample of the period that ends `back` samples before the newest.
  const auto loudest = [&s, span](size_t back) {
    float v = 0.0f;
    for (size_t k = 0; k < span; ++k) v = std::fmax(v, magnitude_back(s, back + k));
    return v;
  };
  size_t back = std::min(static_cast<size_t>(rise / s.timing.decimation), n - span);
  // Searched as far back as a start after a quiet stretch, and never into a stretch that lies
  // far below the rise: the note began there or later.
  const size_t limit = analysis_samples(s, kConfig.start_search_ms);
  const size_t last = std::min(back + limit, n - span);
  const float floor = magnitude_back(s, back) * db_to_amplitude(-kConfig.pluck_floor_db);
  float level = loudest(back);
  while (back + 1 < last && level > floor) {
    const float earlier = loudest(back + 1);
    if (earlier > level) break;
    level = earlier;
    ++back;
  }
  if (period >= 1.0f) back = after_old_note(s.newest, back, period, start_level(s));
  return input_samples(s, back);
}

uint64_t after_silence(const PitchTracker::State& s, uint64_t from, uint64_t to, float level) noexcept {
  const std::vector<float>& x = s.newest;
  const size_t d = s.timing.decimation;
  const size_t first = std::min<size_t>(from / d, x.size() - 1);
  const size_t last = std::min(to / d, first);
  const size_t quiet_run = analysis_samples(s, kConfig.start_quiet_ms);
  // From the oldest end toward the newest: the last quiet run long enough ends where the
  // audio rises again, or where the search ends still inside it.
  size_t run = 0, end = first;
  for (size_t back = first + 1; back-- > last;) {
    if (std::fabs(x[back]) < level) {
      ++run;
      continue;
    }
    if (run >= quiet_run) end = back;
    run = 0;
  }
  if (run >= quiet_run) end = last;
  return end == first ? from : input_samples(s, end);
}

}  // namespace common::dsp
