#include "common/dsp/tracker/onset_locator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "common/dsp/levels.h"
#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/tracker_config.h"

namespace common::dsp::tracker {
namespace {

constexpr OnsetLocatorConfig kConfig = kTrackerConfig.onset_locator;

constexpr size_t kMaxHistory = 512;  // the history's length at every rate is below this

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
Split best_split(std::span<const float> x, size_t p, size_t q, float tolerance, std::span<float> sums) noexcept {
  const size_t n = std::min(x.size(), kMaxHistory);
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
  float cost_at[kMaxHistory];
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

// A period's quarter: the half-width of the stretch a period fit compares, and how long the
// old period must explain the audio on end before it counts as the old note.
constexpr size_t kQuarter = 4;
// The narrowest half-stretch a fit compares: fewer samples say nothing about a period.
constexpr size_t kMinHalfStretch = 2;
// The shortest whole lag a change's periods are tried at: one lag either side of it stays
// above a period of one sample.
constexpr int32_t kMinTriedLag = 3;
// Half the ring residual: on average at most this share of the audio older than a new note's
// beginning is left unexplained by the old period, for that audio to be the old note's.
constexpr float kOldNoteResidualShare = 0.5f;

// The stretch [j - half, j + half) of the newest-first window `x` against the stretch one
// period `q` (fractional) older, at the gain that fits best (a note that swells or decays
// still repeats), slid one sample older at a time.
class PeriodFit {
 public:
  PeriodFit(std::span<const float> x, float q) noexcept
      : x_(x),
        n_(std::min(x.size(), kMaxHistory)),
        whole_(static_cast<size_t>(q)),
        frac_(q - static_cast<float>(whole_)),
        half_(std::max<size_t>(whole_ / kQuarter, kMinHalfStretch)) {}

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

  std::span<const float> x_;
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
std::optional<size_t> back_to_old_note(std::span<const float> x, size_t at, float q) noexcept {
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
  const bool explained = fit.at() >= change + fit.whole() / kQuarter &&
                         count <= peak - kOldNoteResidualShare * kConfig.ring_residual * energy_since_peak;
  if (!explained) return std::nullopt;
  return change;
}

// A new pluck's first trace (a pick's or a finger's touch, a slow start) can lie far below
// its attack and below the fading tail of the note before it: it began where the old note's
// period `q` last explained the audio: the newest stretch, searched back from `at`, that it
// leaves less than `tail_residual` unexplained for at least a quarter period on end. A stretch
// below `silent` ends the search: the note began after it. `at` when neither lies in the
// window.
size_t after_old_note(std::span<const float> x, size_t at, float q, float silent) noexcept {
  PeriodFit fit(x, q);
  const size_t from = std::max(at, fit.half());
  if (!fit.fits(from)) return at;
  fit.start(from);
  const float floor = silent * silent * static_cast<float>(2 * fit.half());
  const size_t sustained = std::max<size_t>(fit.whole() / kQuarter, 1);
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

LocatedChange locate_change(const WindowView& w, float period, float old_period, std::span<float> scratch) noexcept {
  const std::span<const float> x = w.history;
  const size_t n = x.size();
  const int32_t p0 = std::max(kMinTriedLag, round_half_away(period));
  const int32_t q0 = std::max(kMinTriedLag, round_half_away(old_period > 0.0f ? old_period : period));
  // The periods come from readings, to a lag or so: the whole lags around them are tried,
  // and the pair that explains the history best places the change.
  float energy = 0.0f;
  for (float v : x) energy += v * v;
  const float tolerance = kConfig.locate_tolerance * energy;
  Split best{std::numeric_limits<float>::max(), n};
  for (int32_t p = p0 - 1; p <= p0 + 1; ++p) {
    if (static_cast<size_t>(p) + 2 >= n) continue;
    for (int32_t q = q0 - 1; q <= q0 + 1; ++q) {
      if (static_cast<size_t>(q) + 2 >= n) continue;
      const Split split = best_split(x, static_cast<size_t>(p), static_cast<size_t>(q), tolerance, scratch);
      if (split.cost < best.cost) best = split;
    }
  }
  const std::optional<size_t> old_note =
      old_period > 0.0f && best.at < n ? back_to_old_note(x, best.at, old_period) : std::nullopt;
  return {w.input_samples(old_note.value_or(best.at)), old_note.has_value()};
}

uint64_t find_start(const WindowView& w, float level) noexcept {
  // Back from the newest decimated sample, as long as the signal reached `level` within the
  // last `quiet_run` samples; the earliest sample that reached it is where the note begins.
  const size_t n = w.ring.size();
  const size_t quiet_run = w.analysis_samples(kConfig.start_quiet_ms);
  const size_t limit = w.analysis_samples(kConfig.start_search_ms);
  size_t earliest = 0;
  for (size_t back = 0; back < std::min(limit, n) && back <= earliest + quiet_run; ++back)
    if (w.magnitude_back(back) >= level) earliest = back;
  return w.input_samples(earliest);
}

uint64_t find_rise(const WindowView& w, float level) noexcept {
  // The earliest sample of the newest hop at or above `level`, counted back from the newest.
  const size_t m = std::min<size_t>(w.hop, w.newest.size());
  size_t first = 0;
  for (size_t j = 0; j < m; ++j)
    if (std::fabs(w.newest[j]) >= level) first = j;
  return w.input_samples(first);
}

uint64_t find_dip(const WindowView& w, uint64_t rise, float period, float silent) noexcept {
  const size_t n = w.ring.size();
  const size_t span = period >= 1.0f ? std::min<size_t>(static_cast<size_t>(period), w.tau_max) : w.tau_max;
  // The loudest sample of the period that ends `back` samples before the newest.
  const auto loudest = [&w, span](size_t back) {
    float v = 0.0f;
    for (size_t k = 0; k < span; ++k) v = std::fmax(v, w.magnitude_back(back + k));
    return v;
  };
  size_t back = std::min(static_cast<size_t>(rise / w.decimation), n - span);
  // Searched as far back as a start after a quiet stretch, and never into a stretch that lies
  // far below the rise: the note began there or later.
  const size_t limit = w.analysis_samples(kConfig.dip_search_ms);
  const size_t last = std::min(back + limit, n - span);
  const float floor = w.magnitude_back(back) * db_to_amplitude(-kConfig.pluck_floor_db);
  float level = loudest(back);
  while (back + 1 < last && level > floor) {
    const float earlier = loudest(back + 1);
    if (earlier > level) break;
    level = earlier;
    ++back;
  }
  if (period >= 1.0f) back = after_old_note(w.newest, back, period, silent);
  return w.input_samples(back);
}

uint64_t after_silence(const WindowView& w, uint64_t from, uint64_t to, float level) noexcept {
  const std::span<const float> x = w.history;
  const size_t d = w.decimation;
  const size_t first = std::min<size_t>(from / d, x.size() - 1);
  const size_t last = std::min(to / d, first);
  const size_t quiet_run = w.analysis_samples(kConfig.silence_ms);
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
  return end == first ? from : w.input_samples(end);
}

}  // namespace common::dsp::tracker
