#pragma once
// The Audio source's phase, one at a time, each with its own data: no note (Idle), an onset
// waiting for readings of its note (Awaiting), a decided note followed for bends and changes
// (Playing), a note released by a quiet stretch inside the gate (Released: the next sound is
// an onset). What the phases share (the previous reading, the recent hops' peaks, the last
// onset) lives beside them in Plan. No allocation: the phases live inside the variant.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace common::dsp::tracker {

// A run of consistent readings: their running mean and spread.
struct Candidate {
  bool present = false;
  bool jumped = false;  // its first reading jumped from the one before it
  float note = 0.0f, low = 0.0f, high = 0.0f;
  uint32_t count = 0;
};

// The current run of consistent readings and where it began, and the run it replaced.
struct ReadingRun {
  Candidate candidate;
  uint64_t at = 0;      // time of the run's first reading
  uint64_t span = 0;    // and that reading's span
  float period = 0.0f;  // the run's mean period
  // The run before the last restart, and its period: a new note's pitch may still move when
  // its start must be decided.
  Candidate previous;
  float previous_period = 0.0f;
};

// The readings that moved away from the playing note since its last reading, while they all
// moved one way: a slide. A slide ends on the note it slides into, and that note begins where
// the slide left the one before.
struct Glide {
  uint64_t from = 0;      // centre of the last reading of the playing note
  float last = 0.0f;      // the latest reading away from it
  int32_t direction = 0;  // +1 up, -1 down; 0 before the first reading away
  uint32_t count = 0;     // readings away so far
  bool broken = false;    // one turned back, or a hop read no pitch

  void restart(uint64_t at) noexcept { *this = {at}; }
  void interrupt() noexcept { broken = true; }
  // A reading away from `held`: it continues the slide when it lies on the slide's side of
  // `held` and has not turned back by more than `slack`.
  void add(float note, float held, float slack) noexcept {
    const int32_t side = note > held ? 1 : -1;
    if (count == 0)
      direction = side;
    else if (side != direction || (note - last) * static_cast<float>(direction) < -slack)
      broken = true;
    last = note;
    count += 1;
  }
  // True when the last `run` readings, which name `target` from `arrived` on, ended a slide
  // from `held` toward it that set off more than `span` earlier. (Readings come a hop apart
  // and span at least the compared stretch, so a slide that long holds several readings.)
  bool leads_to(float target, float held, uint32_t run, uint64_t arrived, uint64_t span) const noexcept {
    return !broken && count > run && (target > held ? 1 : -1) == direction && from + span < arrived;
  }
};

inline constexpr size_t kAttackReadings = 24;  // an onset's readings kept until it is decided

// No note: the gate is closed, or no onset was found since the tracker started.
struct Idle {};

// A decided note, followed for bends and changes.
struct Playing {
  uint64_t start_at = 0;  // time of the last start
  bool refining = false;  // the last start is still on its way: later readings refine its note
  float note = 0.0f;      // the accepted note: changes are measured from it
  // What the voice played before a change whose start is still refining; -1 otherwise.
  float changed_from = -1.0f;
  float bent = 0.0f;  // the note last given to the voice, bends included
  // What the voice plays of it (with Snap, the semitone it keeps); -1 until the start is final.
  float tuned = -1.0f;
  float smoothed = 0.0f;  // slow follower of the readings
  uint32_t settling = 0;  // readings left in which the follower moves at the refining rate
  float confidence = 0.0f;
  bool confident = false;
  uint32_t quiet_count = 0;
  uint64_t quiet_since = 0;
  ReadingRun run;  // a change under confirmation
  // Since the last reading of the note: the readings away from it, when they slide, and
  // whether one was not pitched (the note stopped sounding clearly).
  Glide glide;
  uint64_t held_until = 0;  // newest end of the last reading of the note
  bool faded = false;
  float period = 0.0f;  // the note's period in decimated samples
  // Carried on through a new pluck and not read as itself since: what the pluck rang (a
  // partial whose harmonics the tilted window does not hear) is no change of note.
  bool carried_through_pluck = false;
};

// An onset waiting for readings of its note.
struct Awaiting {
  uint64_t onset_at = 0;  // where the awaited note begins
  // Where its onset was found, at or after onset_at: the readings from there on are the
  // note's, and it must be decided by the time that audio reaches the output. A start decided
  // later than onset_at's audio lands as soon after onset_at as it can.
  uint64_t found_at = 0;
  bool late = false;  // its deadline has passed: the engine plays the unprocessed sub meanwhile
  ReadingRun run;
  // The readings so far (note, power): a string struck hard sounds sharp, the more the louder
  // it swings, and falls toward its note as it decays.
  std::array<std::array<float, 2>, kAttackReadings> attack{};
  uint32_t attack_count = 0;
  // A new pluck while a note plays: that note, which plays on until the pluck is decided.
  std::optional<Playing> held;
};

// Released by a quiet stretch inside the gate: the next sound is an onset.
struct Released {};

enum class Phase : uint8_t { Idle, Awaiting, Playing, Released };

struct Plan {
  std::variant<Idle, Awaiting, Playing, Released> state;
  uint64_t last_onset = 0;
  float last_reading = 0.0f;  // the previous pitched reading's note
  // The last hops' peaks, for new plucks: 40 ms, a period of the lowest note.
  std::array<float, 8> hop_peaks{};
  uint32_t peak_index = 0;

  Phase phase() const noexcept { return static_cast<Phase>(state.index()); }
  Awaiting* awaiting() noexcept { return std::get_if<Awaiting>(&state); }
  const Awaiting* awaiting() const noexcept { return std::get_if<Awaiting>(&state); }
  Playing* playing() noexcept { return std::get_if<Playing>(&state); }
  const Playing* playing() const noexcept { return std::get_if<Playing>(&state); }
  // The note that sounds: the playing one, or the one a new pluck's onset plays on through.
  const Playing* sounding() const noexcept {
    if (const Playing* p = playing()) return p;
    const Awaiting* a = awaiting();
    return a != nullptr && a->held ? &*a->held : nullptr;
  }
};

}  // namespace common::dsp::tracker
