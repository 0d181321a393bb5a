#pragma once
// The evidence an onset's readings give about its note: the runs of consistent readings, the
// note most of them agree on, the octave the attack's readings support, where a struck
// string's pitch settles as its swing decays, and whether the swing still decays. Pure
// functions of an Awaiting phase's readings. audio thread; allocation-free.
#include <cstdint>
#include <optional>

#include "common/dsp/tracker/phase.h"
#include "common/dsp/tracker/tracker_state.h"

namespace common::dsp::tracker {

// Adds a pitched reading at time `t` to `run`, or restarts the run when the reading strays
// (moves too far from `last_reading`, the previous pitched reading, or from the run's
// spread); true when added. Updates `last_reading`.
bool add_to_run(ReadingRun& run, float& last_reading, const Reading& r, uint64_t t) noexcept;

// The run's latest reading alone left the run before it for another note.
bool left_run_for_another_note(const ReadingRun& r) noexcept;

// The note a struck string settles on as its swing decays, fitted to the readings since the
// onset; nothing when they do not fall with the power.
std::optional<float> settled_note(const Awaiting& p) noexcept;

// The middle of the readings near the last run, when the pitch jumped into that run after
// moving through the attack; nothing otherwise.
std::optional<float> attack_median(const Awaiting& p) noexcept;

// The note at least `fewest` readings since the onset agree on, more than on any other.
std::optional<float> agreed_note(const Awaiting& p, uint32_t fewest) noexcept;

// Of a reading whose octave is in doubt, the octave below when the attack's readings already
// named it often enough; otherwise the reading unchanged.
Reading with_octave_settled(const Awaiting& p, Reading r) noexcept;

// The power over the last run fell by the settling factor or more.
bool run_still_decaying(const Awaiting& p) noexcept;

// Most of the onset's readings, and enough of them, name notes other than `playing` in any
// octave.
bool names_other_notes(const Awaiting& p, float playing) noexcept;

// At least `fewest` of the onset's readings agree on a note other than `note`, clearly off it
// and in no octave of it.
bool another_note_competes(const Awaiting& p, float note, uint32_t fewest) noexcept;

}  // namespace common::dsp::tracker
