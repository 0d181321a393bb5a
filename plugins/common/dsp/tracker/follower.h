#pragma once
// Following a playing note: readings near it bend the voice (with Follow bends) or move the
// slow follower, which retunes the voice once it moved far enough and moves faster while a
// sharp attack settles; readings of the note whose start is still on its way refine that
// start; other readings build a run that, once long enough, confirms a change of note, which
// begins where the window splits between the two notes or where a slide into it set off.
// The Playing phase holds the follower's data. audio thread; allocation-free.
#include <cstdint>
#include <optional>
#include <span>

#include "common/dsp/tracker/command_schedule.h"
#include "common/dsp/tracker/onset_locator.h"
#include "common/dsp/tracker/phase.h"
#include "common/dsp/tracker/tracker_state.h"

namespace common::dsp::tracker {

// A confirmed change of note: the new note starts at `at`; `from` is what the voice played.
struct Change {
  uint64_t at = 0;
  float note = 0.0f;
  float period = 0.0f;  // the new note's period in decimated samples
  float from = 0.0f;
};

// What a reading is followed with besides the note itself.
struct FollowContext {
  CommandSchedule& schedule;
  uint64_t now = 0;     // input clock of the reading
  bool bends = false;   // Follow bends
  bool snap = false;    // the voice rounds to the semitone
  float& last_reading;  // the previous pitched reading's note, whatever the phase
  WindowView window;
  std::span<float> scratch;  // the window's length, for locating a change
  uint64_t hop_input = 0;    // input samples per hop
  float start_level = 0.0f;  // where an attack counts as begun
};

class Follower {
 public:
  // The follower of a note started at `start_at` (its planned time), decided for `at` at
  // input clock `now` by a reading that named it.
  static Playing started(uint64_t start_at, uint64_t at, float note, float period, uint64_t now) noexcept;

  explicit Follower(const FollowContext& c) noexcept : c_(c) {}

  // One reading of the newest audio while `p` plays; a confirmed change when the readings
  // left the note for another.
  std::optional<Change> follow(Playing& p, const Reading& r) noexcept;
  // A reading that holds no clear pitch: the confidence decays by `decay` from `at` on.
  void fade(Playing& p, float decay, uint64_t at) noexcept;
  // The confidence becomes `confidence` from `at` on; the voice hears when it crosses an edge.
  void set_confidence(Playing& p, float confidence, uint64_t at) noexcept;

 private:
  bool refine_start(Playing& p, const Reading& r) noexcept;
  void follow_same_note(Playing& p, const Reading& r, uint64_t centre) noexcept;
  uint64_t change_start(const Playing& p) const noexcept;

  FollowContext c_;
};

}  // namespace common::dsp::tracker
