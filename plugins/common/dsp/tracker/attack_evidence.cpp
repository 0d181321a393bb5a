#include "common/dsp/tracker/attack_evidence.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/dsp/pitch/pitch.h"
#include "common/dsp/tracker/tracker_config.h"

namespace common::dsp::tracker {
namespace {

using Kind = ReadingKind;
constexpr AttackEvidenceConfig kConfig = kTrackerConfig.attack_evidence;

// The median of the first `n` of `notes` (reordered).
float middle(std::array<float, kAttackReadings>& notes, uint32_t n) noexcept {
  std::sort(notes.begin(), notes.begin() + n);
  return n % 2 ? notes[n / 2] : 0.5f * (notes[n / 2 - 1] + notes[n / 2]);
}

// Two readings agree on one note.
bool agree(float a, float b) noexcept { return std::fabs(a - b) < kConfig.agreement_spread; }

// The onset's readings that `admit` lets count and that agree with `centre`.
template <class Admit>
uint32_t readings_agreeing(const Awaiting& p, float centre, Admit admit) noexcept {
  uint32_t n = 0;
  for (uint32_t i = 0; i < p.attack_count; ++i)
    if (admit(p.attack[i][0]) && agree(p.attack[i][0], centre)) ++n;
  return n;
}

// `reading` names `note` in some octave (the detector's commonest error).
bool names_in_some_octave(float reading, float note) noexcept {
  return off_whole_octaves(reading - note) < kConfig.named_note_reach;
}

}  // namespace

// The latest reading alone left the run of readings before it for another note: not the
// run's pitch still settling, and no more evidence than one reading.
bool left_run_for_another_note(const ReadingRun& r) noexcept {
  return r.candidate.count <= kConfig.lone_run_readings && r.previous.present &&
         !(std::fabs(r.candidate.note - r.previous.note) < kConfig.settling_reach);
}

// The note a struck string settles on, from its readings since the onset: pitch = settled +
// k * power with k > 0 (a string's tension, and its pitch, rise with the square of its swing),
// fitted by least squares over the readings near the latest one from the loudest on. Nothing
// when the readings do not fall with the power, or the power hardly decayed.
std::optional<float> settled_note(const Awaiting& p) noexcept {
  if (p.attack_count < kConfig.settle_fewest) return std::nullopt;
  const float last = p.attack[p.attack_count - 1][0];
  if (left_run_for_another_note(p.run)) return std::nullopt;
  // Readings further off are another octave or another note.
  const auto near = [last](float note) {
    return note >= last - kConfig.settle_reach_below && note <= last + kConfig.settle_reach_above;
  };
  // Only the swing's decay counts: while the low band still builds up, the pitch moves with a
  // finger or a slide, not with the tension.
  uint32_t loudest = p.attack_count - 1;
  for (uint32_t i = 0; i < p.attack_count; ++i)
    if (near(p.attack[i][0]) && p.attack[i][1] > p.attack[loudest][1]) loudest = i;
  float n = 0.0f, sx = 0.0f, sy = 0.0f, sxx = 0.0f, sxy = 0.0f;
  float low = std::numeric_limits<float>::max(), high = 0.0f, lowest = last;
  for (uint32_t i = loudest; i < p.attack_count; ++i) {
    const float note = p.attack[i][0], power = p.attack[i][1];
    if (!near(note)) continue;
    n += 1.0f;
    sx += power;
    sy += note;
    sxx += power * power;
    sxy += power * note;
    low = std::fmin(low, power);
    lowest = std::fmin(lowest, note);
    high = std::fmax(high, power);
  }
  if (n < static_cast<float>(kConfig.settle_fewest) || !(high > kConfig.settle_power * low)) return std::nullopt;
  const float var = sxx - sx * sx / n;
  if (!(var > 0.0f)) return std::nullopt;
  const float k = (sxy - sx * sy / n) / var;
  if (!(k > 0.0f)) return std::nullopt;
  const float settled = (sy - k * sx) / n;
  // It has not settled yet, so it still lies at or above its note: the fit may not place the
  // note far below the lowest reading.
  return std::clamp(settled, lowest - kConfig.settle_below, last);
}

// Adds a reading to the run, or restarts the run when the reading strays; true when added.
// `last_reading`: the previous pitched reading's note, whatever the phase.
bool add_to_run(ReadingRun& run, float& last_reading, const Reading& r, uint64_t t) noexcept {
  Candidate& c = run.candidate;
  // A note's pitch holds from hop to hop; readings that move faster are windows holding two
  // notes, sliding from one to the other.
  const bool steady = std::fabs(r.note - last_reading) < kConfig.steady_step;
  last_reading = r.note;
  if (c.present && steady) {
    const float low = std::fmin(c.low, r.note);
    const float high = std::fmax(c.high, r.note);
    if (high - low < kConfig.candidate_spread) {
      c.count += 1;
      c.note += (r.note - c.note) / static_cast<float>(c.count);  // running mean
      c.low = low;
      c.high = high;
      run.period += (r.period - run.period) / static_cast<float>(c.count);
      return true;
    }
  }
  if (c.present) {
    run.previous = c;
    run.previous_period = run.period;
  }
  c = {true, !steady, r.note, r.note, r.note, 1};
  run.at = t;
  run.span = r.span;
  run.period = r.period;
  return false;
}

// When the pitch still moved through the attack (the last run is only part of the readings
// since the onset) and jumped into that run, the middle of the readings near it: an attack
// that dips or overshoots before it settles reads on both sides of its note, and the last
// short run is one side of it. Nothing while the readings since the onset agree, or are too
// few to say, or glided steadily into the run (a slide, or a string settling): the run is
// where they arrived.
std::optional<float> attack_median(const Awaiting& p) noexcept {
  const Candidate& c = p.run.candidate;
  if (p.attack_count < kConfig.median_fewest || c.count >= p.attack_count || !c.jumped) return std::nullopt;
  std::array<float, kAttackReadings> near{};
  uint32_t n = 0;
  for (uint32_t i = 0; i < p.attack_count; ++i)
    if (std::fabs(p.attack[i][0] - c.note) < kConfig.attack_spread) near[n++] = p.attack[i][0];
  if (n < kConfig.median_fewest) return std::nullopt;
  return middle(near, n);
}

// The note most readings since the onset agree on, when at least `fewest` of them do and more
// than agree on any other: a body's thump or a noisy attack can read between the note's
// readings, so that they never form one run. Nothing otherwise.
std::optional<float> agreed_note(const Awaiting& p, uint32_t fewest) noexcept {
  const auto any = [](float) { return true; };
  std::array<uint32_t, kAttackReadings> agreeing{};  // readings agreeing with each reading
  uint32_t best = 0;
  for (uint32_t i = 0; i < p.attack_count; ++i) {
    agreeing[i] = readings_agreeing(p, p.attack[i][0], any);
    if (agreeing[i] >= agreeing[best]) best = i;
  }
  if (p.attack_count == 0 || agreeing[best] < fewest) return std::nullopt;
  const float centre = p.attack[best][0];
  std::array<float, kAttackReadings> near{};
  uint32_t n = 0;
  for (uint32_t i = 0; i < p.attack_count; ++i) {
    const float note = p.attack[i][0];
    if (agree(note, centre))
      near[n++] = note;
    else if (std::fabs(note - centre) >= kConfig.other_note_apart * kConfig.agreement_spread &&
             agreeing[i] >= agreeing[best])
      return std::nullopt;
  }
  return middle(near, n);
}

// Of a reading whose octave is in doubt, the octave below, when readings since the onset
// already named it as often as may start a note at the deadline: the attack's own readings
// settle the doubt, as the held note does for a note that plays. One reading there proves
// nothing (a body's thump may sound an octave under the note).
Reading with_octave_settled(const Awaiting& p, Reading r) noexcept {
  if (!r.octave_below_possible()) return r;
  uint32_t below = 0;
  for (uint32_t i = 0; i < p.attack_count; ++i)
    if (std::fabs(p.attack[i][0] - (r.note - kSemitonesPerOctave)) < kConfig.octave_support_spread) ++below;
  if (below >= kConfig.octave_support_readings) {
    r.note -= kSemitonesPerOctave;
    r.period *= 2.0f;  // twice the period: an octave down
  }
  return r;
}

// True when the power over the run fell by decaying_power or more: a string still losing its
// swing that fast may still fall toward its note, however steady its pitch reads.
bool run_still_decaying(const Awaiting& p) noexcept {
  const uint32_t n = std::min(p.run.candidate.count, p.attack_count);  // the run ends the attack
  float low = std::numeric_limits<float>::max(), high = 0.0f;
  for (uint32_t i = p.attack_count - n; i < p.attack_count; ++i) {
    low = std::fmin(low, p.attack[i][1]);
    high = std::fmax(high, p.attack[i][1]);
  }
  return n > 0 && high > kConfig.decaying_power * low;
}

// True when most of an onset's readings, and at least as many as may start a note at the
// deadline, name notes other than `playing` (in any octave): a new pluck of another note,
// whose own note is not yet clear. Fewer readings, or readings of the playing note still
// ringing, say nothing against it carrying on.
bool names_other_notes(const Awaiting& p, float playing) noexcept {
  uint32_t named = 0;
  for (uint32_t i = 0; i < p.attack_count; ++i)
    if (names_in_some_octave(p.attack[i][0], playing)) ++named;
  const uint32_t others = p.attack_count - named;
  return others >= kConfig.other_note_readings && others > named;
}

// True when at least `fewest` of an onset's readings agree on one note that competes with
// `note`: in no octave of it, and further off than an attack's wobble. Readings that scatter
// (a thump between a pluck's readings) do not agree on a note and compete with nothing.
bool another_note_competes(const Awaiting& p, float note, uint32_t fewest) noexcept {
  const auto competing = [note](float reading) {
    return std::fabs(reading - note) >= kConfig.competing_apart && !names_in_some_octave(reading, note);
  };
  for (uint32_t i = 0; i < p.attack_count; ++i)
    if (competing(p.attack[i][0]) && readings_agreeing(p, p.attack[i][0], competing) >= fewest) return true;
  return false;
}

}  // namespace common::dsp::tracker
