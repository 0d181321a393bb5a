#include "common/dsp/tracker/window_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "common/dsp/tracker/tracker_config.h"

namespace common::dsp::tracker {
namespace {

constexpr ReaderConfig kConfig = kTrackerConfig.reader;
constexpr OnsetLocatorConfig kLocator = kTrackerConfig.onset_locator;

// Input samples from the decimated sample `back` places before the newest to the newest.
uint64_t input_samples(const PitchTracker::State& s, size_t back) noexcept {
  return static_cast<uint64_t>(back) * s.timing.decimation;
}

// At half a note's period its fundamental is in antiphase, so the normalised difference there
// lies far above 1 for any note whose fundamental sounds. A window that nearly repeats at half
// the chosen lag holds the note an octave higher, and the detector took its second period.
// The same holds at a third of the lag and at two thirds: a window that nearly repeats at
// both holds the note three times higher, whose third period the detector took. The repeat
// at `j` of the lag's `parts` (the better of the two whole lags around it), unmeasured where
// the lag is too short to split. With `reach` (a share of that lag), the best repeat within
// it either side: a period found while the pitch still moves (an attack settling, a bend)
// lies a little off the exact multiple of the note's, and a window whose upper harmonics weigh
// more repeats in a narrow dip.
float repeat_at_part(const PeriodDetector& d, uint32_t lag, uint32_t parts, uint32_t j, float min_lag,
                     float reach = 0.0f) noexcept {
  if (static_cast<float>(lag) < min_lag * static_cast<float>(parts) || lag < 2 * parts)
    return WindowEvidence::kUnmeasured;
  const float centre = static_cast<float>(lag * j) / static_cast<float>(parts);
  const auto span = static_cast<int32_t>(std::ceil(centre * reach));
  const int32_t low = std::max<int32_t>(1, static_cast<int32_t>(std::floor(centre)) - span);
  const int32_t high =
      std::min<int32_t>(static_cast<int32_t>(d.cmnd.size()) - 1, static_cast<int32_t>(std::ceil(centre)) + span);
  float best = WindowEvidence::kUnmeasured;
  for (int32_t k = low; k <= high; ++k) best = std::fmin(best, d.cmnd[static_cast<size_t>(k)]);
  return best;
}

// A held low string often loses its fundamental before its second harmonic, and the
// detector then takes the harmonic's period. The window still repeats at twice that lag, and
// clearly better there than at the lag itself, which a note of the shorter period does not.
float repeat_at_double(const PeriodDetector& d, uint32_t lag, uint32_t tau_max) noexcept {
  const size_t twice = 2 * static_cast<size_t>(lag);
  if (twice > tau_max) return WindowEvidence::kUnmeasured;
  return std::fmin(d.cmnd[twice], std::fmin(d.cmnd[twice - 1], d.cmnd[twice + 1]));
}

// A window's evidence: its detector's period and clarity, the repeats at the period's
// fractions and double, and the hypotheses they support.
WindowEvidence evidence(const std::optional<PeriodEstimate>& e, const PeriodDetector& d,
                        const PitchTracker::State& s) noexcept {
  WindowEvidence w;
  if (!e) return w;
  w.found = true;
  w.lag = e->lag;
  w.frequency_hz = e->frequency_hz;
  w.clarity = e->clarity;
  const float min_lag = s.timing.analysis_rate / kConfig.max_hz;
  w.at_lag = d.cmnd[w.lag];
  w.at_half = repeat_at_part(d, w.lag, 2, 1, min_lag);
  w.at_third = repeat_at_part(d, w.lag, 3, 1, min_lag);
  w.at_two_thirds = repeat_at_part(d, w.lag, 3, 2, min_lag);
  w.at_double = repeat_at_double(d, w.lag, s.timing.tau_max);
  const float heard = hz_to_note(w.frequency_hz);
  const auto hypothesis = [&s](float note, bool supported) {
    return Hypothesis{note, s.timing.analysis_rate / note_to_hz(note), supported};
  };
  const float repeat = kConfig.half_lag_repeat;
  w.hypotheses[static_cast<size_t>(Multiple::Period)] = hypothesis(heard, true);
  w.hypotheses[static_cast<size_t>(Multiple::Half)] = hypothesis(heard + kSemitonesPerOctave, w.at_half < repeat);
  w.hypotheses[static_cast<size_t>(Multiple::Double)] =
      hypothesis(heard - kSemitonesPerOctave, w.at_lag - w.at_double >= kConfig.double_lag_gain);
  w.hypotheses[static_cast<size_t>(Multiple::Third)] =
      hypothesis(hz_to_note(w.frequency_hz * 3.0f), w.at_third < repeat && w.at_two_thirds < repeat);
  return w;
}

// A low string whose fundamental lies far under its second harmonic nearly repeats at half
// its period (and, where the third harmonic leads, at its thirds), yet its odd harmonics (the
// third, the fifth) are in antiphase there. The tilted window weighs those harmonics more:
// where it repeats at that fraction of the plain lag clearly worse than at the lag itself, the
// longer period is the note, and the shorter one is no hypothesis. The tilted window's repeat
// at the fraction is its best near it: in an attack the pitch still falls, and the plain lag
// of a note read over two periods lies off twice the tilted window's own. (A tilted reading is taken where a partial
// below the note pulled the plain one; that partial, not the note's odd harmonics, can break the repeat there, so the
// tilted window's own fractions are not judged.)
bool odd_harmonics_break(float tilted_at_fraction, float tilted_at_lag) noexcept {
  return std::isfinite(tilted_at_fraction) && std::isfinite(tilted_at_lag) &&
         tilted_at_fraction - tilted_at_lag >= kConfig.odd_harmonic_margin;
}

void drop_broken_fractions(Reading& r) noexcept {
  if (r.window != ReadWindow::Plain) return;
  std::array<Hypothesis, kMultiples>& h = r.windows[static_cast<size_t>(ReadWindow::Plain)].hypotheses;
  if (odd_harmonics_break(r.tilted_at_plain_half, r.tilted_at_plain_lag))
    h[static_cast<size_t>(Multiple::Half)].supported = false;
  if (odd_harmonics_break(r.tilted_at_plain_thirds, r.tilted_at_plain_lag))
    h[static_cast<size_t>(Multiple::Third)].supported = false;
}

// Which hypothesis of the window read the reading takes: a third of the period where the
// window repeats at both its thirds, else half of it where it repeats there, else the period.
Multiple pick(const WindowEvidence& w) noexcept {
  if (w[Multiple::Third].supported) return Multiple::Third;
  if (w[Multiple::Half].supported) return Multiple::Half;
  return Multiple::Period;
}

// Newest first: the newest `out.size()` samples of the ring `ring` (at most all of it),
// backwards from the slot before the write index, into `out`.
void copy_newest(std::span<const float> ring, uint32_t write_index, std::vector<float>& out) noexcept {
  const auto newest = ring.rbegin() + static_cast<std::ptrdiff_t>(ring.size() - write_index);
  const auto before_wrap = static_cast<std::ptrdiff_t>(std::min<size_t>(write_index, out.size()));
  const auto rest = static_cast<std::ptrdiff_t>(out.size()) - before_wrap;
  std::copy(ring.rbegin(), ring.rbegin() + rest, std::copy(newest, newest + before_wrap, out.begin()));
}

// The interval between two readings in semitones, and the nearest whole ratio of their
// periods: 1 for one note, 2 for an octave, and so on.
struct Interval {
  float semitones;
  float ratio;
};

Interval interval(const WindowEvidence& a, const WindowEvidence& b) noexcept {
  const float ratio = a.frequency_hz / b.frequency_hz;
  return {std::fabs(kSemitonesPerOctave * std::log2(ratio)), std::round(ratio >= 1.0f ? ratio : 1.0f / ratio)};
}

// A window's detector found a period clear enough to read.
bool clear(const WindowEvidence& w) noexcept { return w.found && w.clarity >= kConfig.min_clarity; }

// A note's period repeats in both windows (the tilt only weighs its partials anew); a partial
// below the note, with no harmonics of its own, repeats only where it dominates. A plain
// reading whose period the tilted window does not repeat at was pulled off the note.
bool pulled_off(const Reading& r) noexcept { return r.tilted_at_plain_lag > kConfig.pulled_repeat; }

// Which window the reading takes: the plain one, or the tilted one where the plain reading is
// unclear or was pulled off the note by a partial below it; nothing when neither reads the
// note clearly enough.
std::optional<ReadWindow> choose_window(const Reading& r) noexcept {
  const WindowEvidence& plain = r.windows[static_cast<size_t>(ReadWindow::Plain)];
  const WindowEvidence& tilted = r.windows[static_cast<size_t>(ReadWindow::Tilted)];
  if (!clear(plain)) return clear(tilted) ? std::optional(ReadWindow::Tilted) : std::nullopt;
  const bool pulled = pulled_off(r);
  // Where the tilted detector found no period, a pulled plain reading is the partial itself
  // when the tilted window still repeats at the period of a higher note (a body's thump under
  // a string that speaks, whose harmonics the thump's remnant blurs): no reading, rather than
  // the thump's. A tilted window that repeats nowhere (a slap's click) says nothing against
  // the plain reading.
  if (!tilted.found)
    return pulled && r.tilted_best_higher < kConfig.higher_note_repeat ? std::nullopt
                                                                       : std::optional(ReadWindow::Plain);
  const Interval apart = interval(tilted, plain);
  // Readings within a semitone name one note; a pulled plain reading lies off its pitch. So
  // does one clearly flat of the tilted reading even where the tilted window still repeats
  // at its lag: a partial just below a low note (a body's resonance through a string's
  // attack) draws the plain window's broad dip toward it, and the harmonics, which the tilt
  // favours, hold the string's own pitch.
  if (apart.semitones <= kConfig.one_note_apart) {
    if (pulled && clear(tilted)) return ReadWindow::Tilted;
    const bool drawn_flat = tilted.frequency_hz > plain.frequency_hz && apart.semitones >= kConfig.drawn_flat;
    return drawn_flat && tilted.clarity >= kConfig.drawn_flat_clarity ? ReadWindow::Tilted : ReadWindow::Plain;
  }
  // Where one period is a whole multiple of the other, the two read one series of harmonics,
  // and the plain window's fundamental decides.
  if (std::fabs(apart.semitones - kSemitonesPerOctave * std::log2(apart.ratio)) <= kConfig.harmonic_apart)
    return ReadWindow::Plain;
  // Otherwise a pulled plain reading is the partial itself: the tilted reading names the
  // note, even while what is left of the partial there keeps it below the floor. That holds
  // where the tilted reading names a note above the plain period. One below it is no
  // partial's pull (the plain window, weighing low partials more, would lead with that
  // partial first): its longer period comes of upper partials alone, and the plain reading
  // names the note.
  if (pulled) return tilted[pick(tilted)].note > plain[Multiple::Period].note ? ReadWindow::Tilted : ReadWindow::Plain;
  return clear(tilted) && tilted.clarity > plain.clarity - kConfig.tilted_margin ? ReadWindow::Tilted
                                                                                 : ReadWindow::Plain;
}

// Both windows' detectors on the newest audio, into the reading's evidence.
void read_windows(PitchTracker::State& s, Reading& r) noexcept {
  copy_newest(s.front.tilted(), s.front.write_index(), s.tilted_newest);
  const auto read = [&s](PeriodDetector& d, const std::vector<float>& x) {
    return detect_compared(d, x, s.timing.compare, s.timing.analysis_rate, kConfig.min_hz, kConfig.max_hz);
  };
  const auto plain = read(s.detector, s.newest);
  const auto tilted = read(s.tilted_detector, s.tilted_newest);
  r.windows[static_cast<size_t>(ReadWindow::Plain)] = evidence(plain, s.detector, s);
  r.windows[static_cast<size_t>(ReadWindow::Tilted)] = evidence(tilted, s.tilted_detector, s);
  if (!plain) return;
  // The tilted window at the plain reading's lag, and, as the window choice asks of each: its
  // best repeat at higher notes' periods where its detector found none, else its repeats at
  // the plain lag's fractions.
  const std::vector<float>& c = s.tilted_detector.cmnd;
  const uint32_t lag = plain->lag;
  const float min_lag = s.timing.analysis_rate / kConfig.max_hz;
  r.tilted_at_plain_lag = std::fmin(c[lag], std::fmin(c[lag - 1], c[lag + 1]));
  if (!tilted) {
    for (size_t k = std::max<size_t>(static_cast<size_t>(min_lag), 2);
         static_cast<float>(k) * kConfig.higher_note_ratio < static_cast<float>(lag); ++k)
      r.tilted_best_higher = std::fmin(r.tilted_best_higher, c[k]);
    return;
  }
  const float reach = kConfig.fraction_reach;
  r.tilted_at_plain_half = repeat_at_part(s.tilted_detector, lag, 2, 1, min_lag, reach);
  r.tilted_at_plain_thirds = std::fmax(repeat_at_part(s.tilted_detector, lag, 3, 1, min_lag, reach),
                                       repeat_at_part(s.tilted_detector, lag, 3, 2, min_lag, reach));
}

}  // namespace

float quiet_level(const PitchTracker::State& s) noexcept {
  return db_to_amplitude(s.settings.gate_db - kConfig.quiet_below_gate_db);
}

float start_level(const PitchTracker::State& s) noexcept {
  return db_to_amplitude(s.settings.gate_db - kLocator.start_below_gate_db);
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

bool oldest_hop_quiet(const PitchTracker::State& s) noexcept {
  // The ring's oldest sample sits at the write index, and the history older than the window
  // comes first; the window's oldest hop runs on from there, wrapping.
  const std::span<const float> ring = s.front.ring();
  const size_t n = ring.size();
  const size_t m = std::min<size_t>(s.timing.hop, s.timing.window_length);
  const size_t oldest = (s.front.write_index() + n - s.timing.window_length) % n;
  float sum = 0.0f;
  for (size_t j = 0, i = oldest; j < m; ++j, i = i + 1 == n ? 0 : i + 1) sum += ring[i] * ring[i];
  const float quiet = quiet_level(s);
  return sum / static_cast<float>(m) < quiet * quiet;
}

Reading read_newest(PitchTracker::State& s) noexcept {
  copy_newest(s.front.ring(), s.front.write_index(), s.newest);

  Reading r;
  const size_t hop = std::min<size_t>(s.timing.hop, s.newest.size());
  for (size_t j = 0; j < hop; ++j) r.hop_peak = std::fmax(r.hop_peak, std::fabs(s.newest[j]));
  // A low note's period is longer than a hop, and the low-passed wave of a plucked string
  // can lie near zero for most of a period: the quiet test spans one period of the note that
  // plays, so a hop between its peaks does not read as silence.
  const Playing* sounding = s.plan.sounding();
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

  r.kind = ReadingKind::Unsure;
  read_windows(s, r);
  const std::optional<ReadWindow> window = choose_window(r);
  if (!window) return r;
  r.window = *window;
  const PeriodDetector& d = r.window == ReadWindow::Plain ? s.detector : s.tilted_detector;
  const WindowEvidence& w = r.read();
  // A dip still falling at the longest lag searched belongs to a period beyond the range
  // (a fundamental below the lowest note): no reading.
  const uint32_t lag = w.lag;
  if (lag + 2 >= s.timing.tau_max && d.cmnd[lag + 1] <= d.cmnd[lag]) return r;
  drop_broken_fractions(r);
  r.pick = pick(w);
  r.harmonics_unheard =
      r.window == ReadWindow::Plain && pulled_off(r) && !clear(r.windows[static_cast<size_t>(ReadWindow::Tilted)]);
  const Hypothesis& taken = w[r.pick];
  r.kind = ReadingKind::Pitched;
  r.note = key_lock(taken.note, s.settings.pitch.scale, s.settings.pitch.note);
  r.period = taken.period;
  r.span = input_samples(s, s.timing.compare + lag + 1);
  const size_t period = std::clamp<size_t>(static_cast<size_t>(std::lround(r.period)), 1, s.newest.size());
  float power = 0.0f;
  for (size_t j = 0; j < period; ++j) power += s.newest[j] * s.newest[j];
  r.power = power / static_cast<float>(period);
  return r;
}

}  // namespace common::dsp::tracker
